# Every outside library the project links against, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(TBB REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)

# MuPDF ships only a static library; its pkg-config file lists what it needs with --static.
pkg_check_modules(MUPDF REQUIRED mupdf)
# OpenJPEG, MuPDF's JPEG 2000 decoder, is linked in whole, so that what it takes is counted and
# bounded with the rest of the engine's memory (the shared library would take it from the system
# unseen).
find_library(VORN_OPENJP2_STATIC NAMES libopenjp2.a REQUIRED)
list(TRANSFORM MUPDF_STATIC_LDFLAGS REPLACE "^-lopenjp2$" "${VORN_OPENJP2_STATIC}")
pkg_check_modules(OPENJP2 REQUIRED libopenjp2)
add_library(vorn_mupdf INTERFACE)
# core/pdf/engine.cpp, the one source that includes OpenJPEG's header, takes over two things:
# - reading a JPEG 2000 image's declared size before OpenJPEG sets out to decode it;
# - OpenJPEG's allocation functions. MuPDF's own hand them to the context of the one decoder
#   it expects at a time, through a global it clears when that decoder ends; decoders on two
#   threads then free through no context at all.
target_link_options(vorn_mupdf INTERFACE
  "LINKER:--wrap=opj_read_header"
  "LINKER:--wrap=opj_malloc,--wrap=opj_calloc,--wrap=opj_realloc,--wrap=opj_free"
  "LINKER:--wrap=opj_aligned_malloc,--wrap=opj_aligned_32_malloc,--wrap=opj_aligned_free")
target_include_directories(vorn_mupdf SYSTEM INTERFACE ${MUPDF_STATIC_INCLUDE_DIRS})
target_link_libraries(vorn_mupdf INTERFACE ${MUPDF_STATIC_LDFLAGS} PkgConfig::FREETYPE PkgConfig::HARFBUZZ)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Svg)
