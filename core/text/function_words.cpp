#include "core/text/function_words.h"

namespace vorn::text {

namespace {

constexpr std::string_view kEnglish[] = {
    "of",   "to",   "is",   "by",   "be",   "it",   "or",   "an",    "at",    "if",   "we",
    "the",  "and",  "for",  "are",  "can",  "not",  "was",  "has",   "you",   "its",  "that",
    "with", "this", "from", "were", "have", "will", "your", "which", "these", "their"};

constexpr std::string_view kOther[] = {
    "y",        "de",       "da",        "em",       "um",         "os",        "ao",
    "à",        "se",       "el",        "es",       "la",         "lo",        "al",
    "le",       "du",       "et",        "zu",       "il",         "di",        "bu",
    "ez",       "dos",      "das",       "que",      "nao",        "com",       "uma",
    "às",       "foi",      "seu",       "sua",      "los",        "las",       "del",
    "por",      "una",      "les",       "des",      "est",        "une",       "sur",
    "qui",      "der",      "und",       "ist",      "mit",        "von",       "den",
    "dem",      "ein",      "auf",       "aus",      "bei",        "che",       "gli",
    "nel",      "het",      "een",       "ook",      "bij",        "hun",       "nie",
    "sie",      "tej",      "och",       "är",       "ett",        "på",        "så",
    "bir",      "ile",      "şu",        "și",       "că",         "în",        "egy",
    "nem",      "azt",      "ini",       "itu",      "não",        "para",      "pelo",
    "pela",     "são",      "mais",      "como",     "seus",       "suas",      "esta",
    "pour",     "dans",     "avec",      "sont",     "nous",       "vous",      "eine",
    "auch",     "nach",     "wird",      "sind",     "oder",       "noch",      "sich",
    "sono",     "voor",     "zijn",      "niet",     "maar",       "naar",      "deze",
    "geen",     "meer",     "werd",      "jest",     "się",        "oraz",      "jako",
    "moze",     "wiec",     "tego",      "tych",     "för",        "inte",      "ikke",
    "blir",     "vara",     "hvis",      "utan",     "uten",       "noen",      "där",
    "här",      "blev",     "icin",      "olan",     "daha",       "gibi",      "veya",
    "tüm",      "çok",      "jsou",      "neni",     "nebo",       "vsak",      "mezi",
    "bylo",     "byly",     "muze",      "jsme",     "jeho",       "tuto",      "tiez",
    "este",     "sunt",     "fost",      "prin",     "dupa",       "doar",      "cand",
    "unde",     "daca",     "hogy",      "vagy",     "mert",       "lesz",      "csak",
    "még",      "azok",     "ezek",      "tobb",     "duoc",       "các",       "này",
    "như",      "theo",     "hoac",      "cung",     "vào",        "từ",        "yang",
    "dari",     "pada",     "akan",      "juga",     "atau",       "oleh",      "etta",
    "seka",     "myos",     "kuin",      "joka",     "ovat",       "tama",      "nama",
    "niin",     "sobre",    "está",      "estan",    "desde",      "hasta",     "hacia",
    "cette",    "entre",    "nicht",     "über",     "della",      "delle",     "degli",
    "nella",    "però",     "wordt",     "heeft",    "omdat",      "tegen",     "przez",
    "tylko",    "może",     "mozna",     "ktore",    "ktory",      "więc",      "przed",
    "eller",    "från",     "også",      "efter",    "skall",      "detta",     "dette",
    "dessa",    "disse",    "meget",     "genom",    "både",       "kunne",     "kunna",
    "flera",    "flere",    "için",      "ancak",    "kadar",      "sonra",     "degil",
    "buyuk",    "fakat",    "cunku",     "bunun",    "boyle",      "diger",     "göre",
    "není",     "ktery",    "ktera",     "ktere",    "také",       "pouze",     "však",
    "podle",    "přes",     "tento",     "této",     "alebo",      "ktora",     "tiež",
    "catre",    "după",     "intre",     "acest",    "când",       "dacă",      "után",
    "altal",    "pedig",    "amely",     "ezzel",    "nincs",      "lehet",     "több",
    "mivel",    "của",      "khong",     "trong",    "nhung",      "nguoi",     "với",
    "trên",     "một",      "nhieu",     "rất",      "cũng",       "untuk",     "tidak",
    "dalam",    "dapat",    "bahwa",     "sudah",    "belum",      "hanya",     "semua",
    "telah",    "lebih",    "että",      "mutta",    "sekä",       "myös",      "jotka",
    "olisi",    "koska",    "viela",     "jossa",    "tambem",     "están",     "worden",
    "hebben",   "tussen",   "echter",    "zonder",   "alleen",     "można",     "które",
    "który",    "bedzie",   "bardzo",    "zostal",   "mellan",     "mellom",    "enligt",
    "derfor",   "mycket",   "också",     "skulle",   "måste",      "någon",     "olarak",
    "değil",    "böyle",    "ayrica",    "diğer",    "který",      "která",     "které",
    "může",     "jejich",   "ktorý",     "ktorá",    "ktoré",      "pentru",    "dintre",
    "către",    "astfel",   "foarte",    "asupra",   "între",      "aceste",    "kozott",
    "által",    "minden",   "vannak",    "không",    "hoặc",       "nhưng",     "dengan",
    "adalah",   "tetapi",   "karena",    "sangat",   "mereka",     "tämä",      "nämä",
    "kaikki",   "kanssa",   "vielä",     "mukaan",   "siinä",      "sillä",     "também",
    "tambien",  "będzie",   "rowniez",   "został",   "hvordan",    "gjennom",   "büyük",
    "ayrıca",   "protoze",  "pretoze",   "aceasta",  "szerint",    "azonban",   "những",
    "nhiều",    "sebagai",  "voidaan",   "valilla",  "tämän",      "también",   "poniewaz",
    "uzerinde", "arasinda", "çünkü",     "protože",  "pretože",    "această",   "között",
    "valamint", "được",     "người",     "sehingga", "tersebut",   "również",   "ponieważ",
    "üzerinde", "arasında", "kuitenkin", "välillä",  "tarafindan", "tarafından"};

}  // namespace

std::span<const std::string_view> english_function_words() { return kEnglish; }

std::span<const std::string_view> other_function_words() { return kOther; }

}  // namespace vorn::text
