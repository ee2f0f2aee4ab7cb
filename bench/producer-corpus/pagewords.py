"""The words of a page, as make-producer-corpus checks its PDFs and producer-recall counts them.

Text is folded as /work/shared/tools/word-recall folds it (NFKC, case folding, combining marks
dropped, tatweel dropped), but for the marks of Indic scripts and Thai, which are kept. A word is
a run of letters and the marks left after folding (so a Devanagari vowel sign stays inside its
word), of two characters or more. Thai, Chinese and Japanese write no spaces between words and
python3 has no ICU word break here, so a run in those scripts counts by its character bigrams
instead (a run of one character by that character): a bigram is found when the other text, with
every space and invisible separator removed, holds it. Each unit is counted once a page.

Soft hyphens and the invisible format characters (zero-width space, joiners, word joiner, BOM)
join the pieces of a word in a reference text (the page's own text, pdftotext's), since a reader
reads one word there; in an index's stored text they separate words, as the index's tokenizer
separates them, so a word stored with one inside is not found, as a search would not find it
(but for the zero-width spaces the index puts beside CJK and Hangul letters itself).
"""
import re
import unicodedata

_JOINERS = "\u00ad\u200b\u200c\u200d\u2060\ufeff"
_DROP_JOINERS = dict.fromkeys(map(ord, _JOINERS))
_INVISIBLE = re.compile(f"[\\s{_JOINERS}]+")
# The index stores a zero-width space between a CJK, kana or Hangul letter and its neighbour, and
# its search cuts a query the same way: that one separates nothing a reader would look for.
_CJK = "\u1100-\u11ff\u2e80-\u2fdf\u3040-\u30ff\u3100-\u31ff\u3400-\u4dbf\u4e00-\u9fff" \
       "\ua960-\ua97f\uac00-\ud7ff\uf900-\ufaff"
_HANGUL = re.compile("[\u1100-\u11ff\ua960-\ua97f\uac00-\ud7ff]")
_CJK_SEPARATOR = re.compile(f"(?<=[{_CJK}])\u200b|\u200b(?=[{_CJK}])")


def _spelling_mark(c):
    # Indic and Thai marks (virama, nukta, tone marks) spell the word: a search needs them, so
    # a page that loses them loses the word.
    return 0x0900 <= ord(c) <= 0x0E7F


def fold(text, reference=False):
    text = unicodedata.normalize("NFKC", text).casefold()
    text = "".join(c for c in unicodedata.normalize("NFD", text)
                   if not unicodedata.combining(c) or _spelling_mark(c))
    text = text.replace("\u0640", "")
    return text.translate(_DROP_JOINERS) if reference else text


def dense(c):
    o = ord(c)
    return (0x0E00 <= o <= 0x0E7F or 0x3040 <= o <= 0x30FF or 0x31F0 <= o <= 0x31FF
            or 0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF)


def _wordy(c):
    return unicodedata.category(c)[0] in "LM"


def _runs(folded):
    run = []
    for c in folded + " ":
        if _wordy(c):
            run.append(c)
        elif run:
            yield "".join(run)
            run = []


def units(text, reference=False):
    """The distinct units of a text: ("w", word) for spaced scripts, ("b", bigram) otherwise."""
    out = set()
    for run in _runs(fold(text, reference)):
        part, kind = [], None
        for c in run + "\0":
            k = "b" if c != "\0" and dense(c) else ("w" if c != "\0" else None)
            if k != kind and part:
                piece = "".join(part)
                if kind == "w" and len(piece) >= 2:
                    out.add(("w", piece))
                elif kind == "b":
                    if len(piece) == 1:
                        out.add(("b", piece))
                    out.update(("b", piece[i:i + 2]) for i in range(len(piece) - 1))
                part = []
            kind = k
            part.append(c)
    return out


class Haystack:
    """What a page holds, to look units up in."""

    def __init__(self, text, reference=False):
        text = _CJK_SEPARATOR.sub("", text)
        self.words = {piece for kind, piece in units(text, reference) if kind == "w"}
        self.squeezed = _INVISIBLE.sub("", fold(text, reference))

    def has(self, unit):
        kind, piece = unit
        if kind == "w" and not _HANGUL.match(piece):
            return piece in self.words
        # The index keeps each Hangul syllable as a word of its own and searches a Korean word as
        # their sequence, whatever separates them (a line's end in a narrow column).
        return piece in self.squeezed


_LINE_END_HYPHEN = re.compile(r"(\w)[-\u2010\u00ad]+[ \t]*\n\s*(?=[^\W\d_])")


def join_line_end_hyphens(text):
    """pdftotext keeps a word broken at a line's end in two; a reader reads it whole."""
    return _LINE_END_HYPHEN.sub(r"\1", text)
