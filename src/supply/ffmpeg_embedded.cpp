#include "supply/ffmpeg_embedded.h"

#ifdef SORBELITUNE_EMBEDDED_FFMPEG_FILE

#include <cstddef>

// The assembler copies the file in when the program is built, so a payload
// of any size costs the compiler nothing.
#ifdef _WIN32
#define SORBELITUNE_PAYLOAD_SECTION ".section .rdata,\"dr\"\n"
#define SORBELITUNE_PAYLOAD_SECTION_END ".text\n"
#else
#define SORBELITUNE_PAYLOAD_SECTION ".pushsection .rodata\n"
#define SORBELITUNE_PAYLOAD_SECTION_END ".popsection\n"
#endif

__asm__(SORBELITUNE_PAYLOAD_SECTION
        ".balign 16\n"
        ".globl sorbelitune_payload_begin\n"
        "sorbelitune_payload_begin:\n"
        ".incbin \"" SORBELITUNE_EMBEDDED_FFMPEG_FILE
        "\"\n"
        ".globl sorbelitune_payload_end\n"
        "sorbelitune_payload_end:\n"
        ".byte 0\n" SORBELITUNE_PAYLOAD_SECTION_END);

extern "C" const char sorbelitune_payload_begin[];
extern "C" const char sorbelitune_payload_end[];

std::string_view embeddedFFmpeg() {
    return {sorbelitune_payload_begin, static_cast<std::size_t>(sorbelitune_payload_end - sorbelitune_payload_begin)};
}

#else

std::string_view embeddedFFmpeg() { return {}; }

#endif
