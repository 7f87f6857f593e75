; ne_program.asm: the smallest 16-bit Windows program (NE), the stand-in for install.exe (and a
; 16-bit tw.exe) in the tpk tests. A DOS header and stub, the NE header with its tables, a code
; segment that ends the task with 0, and the automatic data segment that holds its stack.
; Build: nasm -f bin -o ne.exe ne_program.asm

        bits 16
        cpu 286

FILE_ALIGN_SHIFT equ 4                  ; segments start on 16-byte boundaries
%define SECTOR(label) (((label) - file_start) >> FILE_ALIGN_SHIFT)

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
        dd ne_header - file_start       ; where the new header starts

stub:                                   ; run under plain DOS: end with 1
        mov ax, 4C01h
        int 21h
stub_end:
        align 16, db 0

; ---------------------------------------------------------------- NE header
ne_header:
        db 'NE'
        db 5, 1                         ; linker version, revision
        dw entry_table - ne_header
        dw entry_table_end - entry_table
        dd 0                            ; file checksum (not used)
        dw 0302h                        ; one data segment per instance; uses the Windows API
        dw 2                            ; automatic data segment: segment 2
        dw 0                            ; no local heap
        dw 0400h                        ; stack
        dw start - code_start, 1        ; CS:IP = segment 1 : start
        dw 0, 2                         ; SS:SP = segment 2, the stack at the end of the data
        dw (segment_table_end - segment_table) / 8
        dw 0                            ; no module references
        dw nonresident_names_end - nonresident_names
        dw segment_table - ne_header
        dw resident_names - ne_header   ; the resource table: none
        dw resident_names - ne_header
        dw imported_names - ne_header   ; the module references: none
        dw imported_names - ne_header
        dd nonresident_names - file_start ; this one counts from the start of the file
        dw 0                            ; movable entry points
        dw FILE_ALIGN_SHIFT
        dw 0                            ; resource segments
        db 2                            ; target: Windows
        db 0                            ; no fast-load area
        dw 0, 0
        dw 0                            ; minimum code swap area
        dw 030Ah                        ; expected Windows version 3.10

segment_table:                          ; sector, bytes in the file, flags, bytes to allocate
        dw SECTOR(code_start), code_end - code_start, 0050h, code_end - code_start
                                        ; code: moveable, preload
        dw SECTOR(data_start), data_end - data_start, 0051h, data_end - data_start
                                        ; data: moveable, preload
segment_table_end:

resident_names:
        db 6, 'NEPROG'
        dw 0
        db 0

imported_names:
        db 0

entry_table:                            ; no exported entries
        db 0
entry_table_end:

nonresident_names:
        db 6, 'NEPROG'
        dw 0
        db 0
nonresident_names_end:

        align 16, db 0

; ---------------------------------------------------------------- code segment
code_start:
start:
        mov ax, 4C00h
        int 21h
code_end:
        align 16, db 0

; ---------------------------------------------------------------- data segment
data_start:
        times 16 db 0                   ; the task header the loader fills in
data_end:
