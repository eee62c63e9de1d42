/* The definition archive, byte for byte, as the read-only section
   qz_resources (alignment 1, no symbol, referred to by no code). The host
   finds the section by name; the library never reads it. */
#ifndef QX_DEFINITION_ARCHIVE
#error "QX_DEFINITION_ARCHIVE must name the packed definition archive"
#endif

        .section qz_resources, "a", @progbits
        .incbin QX_DEFINITION_ARCHIVE

/* Keeps the library's stack non-executable. */
        .section .note.GNU-stack, "", @progbits
