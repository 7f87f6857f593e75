; pe_program.asm: the smallest 32-bit Windows program (PE32, i386) with the usual alignments,
; the stand-in for setupw32.exe and tw.exe in the tpk tests. A DOS header and stub, the PE
; headers, and one section holding the code, which calls ExitProcess(0), and its import of it.
; Build: nasm -f bin -o pe.exe pe_program.asm

        bits 32

IMAGE_BASE      equ 400000h
SECTION_ALIGN   equ 1000h
FILE_ALIGN      equ 200h
TEXT_RVA        equ 1000h

%define RVA(label) ((label) - text_start + TEXT_RVA)

file_start:

; ---------------------------------------------------------------- DOS header and stub
mz_header:
        db 'MZ'
        dw (stub_end - file_start) % 512        ; bytes on the last page
        dw (stub_end - file_start + 511) / 512  ; pages
        dw 0                            ; relocations
        dw 4                            ; header size in paragraphs
        dw 0, 0FFFFh                    ; minimum and maximum extra paragraphs
        dw 0, 0B8h                      ; initial SS:SP
        dw 0                            ; checksum
        dw 0, 0                         ; initial IP and CS
        dw 40h                          ; relocation table offset: 40h or more means a new header
        dw 0                            ; overlay number
        times 3Ch - ($ - mz_header) db 0
        dd pe_header - file_start       ; where the new header starts

        bits 16
stub:                                   ; run under plain DOS: end with 1
        mov ax, 4C01h
        int 21h
stub_end:
        bits 32
        align 8, db 0

; ---------------------------------------------------------------- PE headers
pe_header:
        db 'PE', 0, 0
        dw 014Ch                        ; machine: i386
        dw 1                            ; sections
        dd 0                            ; time stamp
        dd 0, 0                         ; no symbol table
        dw optional_end - optional_header
        dw 0103h                        ; executable, no relocations, 32-bit words

optional_header:
        dw 010Bh                        ; PE32
        db 0, 0                         ; linker version
        dd text_end - text_start        ; code
        dd 0, 0                         ; initialized and uninitialized data
        dd RVA(entry)
        dd TEXT_RVA                     ; base of code
        dd TEXT_RVA                     ; base of data
        dd IMAGE_BASE
        dd SECTION_ALIGN
        dd FILE_ALIGN
        dw 4, 0                         ; operating system 4.0
        dw 0, 0                         ; image version
        dw 4, 0                         ; subsystem 4.0
        dd 0
        dd TEXT_RVA + SECTION_ALIGN     ; size of the image
        dd text_start - file_start      ; size of the headers
        dd 0                            ; checksum
        dw 2                            ; subsystem: Windows GUI
        dw 0
        dd 100000h, 1000h               ; stack reserve and commit
        dd 100000h, 1000h               ; heap reserve and commit
        dd 0
        dd 16                           ; data directories
        dd 0, 0                         ; exports
        dd RVA(import_directory), import_directory_end - import_directory
        times 14 dd 0, 0
optional_end:

section_table:
        db '.text', 0, 0, 0
        dd text_end - text_start        ; virtual size
        dd TEXT_RVA
        dd text_end - text_start        ; size in the file
        dd text_start - file_start      ; where in the file
        dd 0, 0                         ; no relocations, no line numbers
        dw 0, 0
        dd 0E0000060h                   ; code and data: read, write (the loader fills the imports), execute

        align FILE_ALIGN, db 0

; ---------------------------------------------------------------- the section
text_start:
entry:
        push 0
        call [IMAGE_BASE + RVA(iat_exit_process)]

import_directory:
        dd RVA(lookup_table), 0, 0, RVA(kernel32_name), RVA(address_table)
        times 5 dd 0                    ; the end of the directory
import_directory_end:
lookup_table:
        dd RVA(exit_process_name), 0
address_table:
iat_exit_process:
        dd RVA(exit_process_name), 0
exit_process_name:
        dw 0                            ; hint
        db 'ExitProcess', 0
kernel32_name:
        db 'KERNEL32.dll', 0

        align FILE_ALIGN, db 0
text_end:
