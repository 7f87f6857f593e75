; install.exe: the 16-bit launcher on disk 1.
;
; It warns about what a Windows 3.x installation needs, lets the user stop, and otherwise starts
; setupw32.exe from its own directory and ends at once. It reads no files, ignores its command
; line and has no window of its own.
;
; There is no 16-bit toolchain to link it, so this file is the whole executable: a DOS stub, the
; NE header with its tables, one code segment with its relocation records, and one data segment.
; Build: nasm -f bin -o install.exe install.asm

        bits 16
        cpu 286

FILE_ALIGN_SHIFT equ 4                  ; segments start on 16-byte boundaries
%define SECTOR(label) (((label) - file_start) >> FILE_ALIGN_SHIFT)

; Imported modules, numbered as in the module reference table.
MOD_KERNEL      equ 1
MOD_USER        equ 2

; Entry ordinals of the functions we call.
KERNEL_WAITEVENT        equ 30
KERNEL_GETMODULEFILENAME equ 49
KERNEL_INITTASK         equ 91
KERNEL_WINEXEC          equ 166
USER_MESSAGEBOX         equ 1
USER_INITAPP            equ 5

MB_OK           equ 0000h
MB_YESNO        equ 0004h
MB_TASKMODAL    equ 2000h
IDNO            equ 7
SW_SHOWNORMAL   equ 1

MODULE_PATH_LIMIT equ 254               ; what GetModuleFileName may fill, terminator included

; farcall MODULE, ORDINAL: a far call to an imported function. The loader patches the far
; pointer through a relocation record that reloc_table emits at the end of the code segment.
%assign reloc_count 0
%macro farcall 2
        db 9Ah                          ; CALL FAR ptr16:16
..@reloc_site_%[reloc_count]:
        dw 0FFFFh, 0                    ; offset: end of this site's chain; segment: patched
%xdefine reloc_module_%[reloc_count] %1
%xdefine reloc_ordinal_%[reloc_count] %2
%assign reloc_count reloc_count + 1
%endmacro

%macro reloc_table 0
        dw reloc_count
%assign i 0
%rep reloc_count
        db 3                            ; source: 32-bit far pointer
        db 1                            ; target: imported ordinal
        dw ..@reloc_site_%[i] - code_start ; where in the segment
        dw reloc_module_%[i]           ; module reference index
        dw reloc_ordinal_%[i]          ; entry ordinal
%assign i i + 1
%endrep
%endmacro

file_start:

; ---------------------------------------------------------------- DOS header and stub
mz_header:
        db 'MZ'
        dw (stub_end - file_start) % 512        ; bytes on the last page
        dw (stub_end - file_start + 511) / 512  ; pages
        dw 0                            ; relocations
        dw 4                            ; header size in paragraphs
        dw 0                            ; minimum extra paragraphs
        dw 0FFFFh                       ; maximum extra paragraphs
        dw 0                            ; initial SS
        dw 0B8h                         ; initial SP
        dw 0                            ; checksum
        dw 0                            ; initial IP
        dw 0                            ; initial CS
        dw 40h                          ; relocation table offset: 40h or more means a new header
        dw 0                            ; overlay number
        times 3Ch - ($ - mz_header) db 0
        dd ne_header - file_start       ; where the new header starts

stub:                                   ; run under plain DOS: say so and end
        push cs
        pop ds
        mov dx, stub_text - stub
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h
stub_text:
        db 'This program requires Windows.', 13, 10, '$'
stub_end:
        align 16, db 0

; ---------------------------------------------------------------- NE header
ne_header:
        db 'NE'
        db 5, 1                         ; linker version, revision
        dw entry_table - ne_header      ; entry table
        dw entry_table_end - entry_table
        dd 0                            ; file checksum (not used)
        dw 0302h                        ; one data segment per instance; uses the Windows API
        dw 2                            ; automatic data segment: segment 2
        dw 0400h                        ; initial local heap
        dw 2000h                        ; stack
        dw start - code_start, 1        ; CS:IP = segment 1 : start
        dw 0, 2                         ; SS:SP = segment 2, stack at the end of the data
        dw (segment_table_end - segment_table) / 8
        dw (module_refs_end - module_refs) / 2
        dw nonresident_names_end - nonresident_names
        dw segment_table - ne_header
        dw resource_table - ne_header   ; equal to the resident names: no resources
        dw resident_names - ne_header
        dw module_refs - ne_header
        dw imported_names - ne_header
        dd nonresident_names - file_start ; this one counts from the start of the file
        dw 0                            ; movable entry points
        dw FILE_ALIGN_SHIFT
        dw 0                            ; resource segments
        db 2                            ; target: Windows
        db 0                            ; no fast-load area
        dw 0, 0                         ; fast-load area offset and size
        dw 0                            ; minimum code swap area
        dw 030Ah                        ; expected Windows version 3.10

segment_table:                          ; sector, bytes in file, flags, bytes to allocate
        dw SECTOR(code_start), code_end - code_start, 0150h, code_end - code_start
                                        ; code: moveable, preload, has relocations
        dw SECTOR(data_start), data_end - data_start, 0051h, data_end - data_start
                                        ; data: moveable, preload
segment_table_end:

resource_table:
resident_names:
        db 7, 'INSTALL'
        dw 0
        db 0
resident_names_end:

module_refs:
        dw imp_kernel - imported_names
        dw imp_user - imported_names
module_refs_end:

imported_names:
        db 0
imp_kernel:
        db 6, 'KERNEL'
imp_user:
        db 4, 'USER'

entry_table:                            ; no exported entries
        db 0
entry_table_end:

nonresident_names:
        db 30, 'Tarnwell installation launcher'
        dw 0
        db 0
nonresident_names_end:

        align 16, db 0

; ---------------------------------------------------------------- code segment
code_start:
start:
        farcall MOD_KERNEL, KERNEL_INITTASK     ; DI = our instance
        or ax, ax
        jz .fail
        mov [instance], di
        push word 0
        farcall MOD_KERNEL, KERNEL_WAITEVENT    ; WaitEvent(0) clears the start-up event
        push word [instance]
        farcall MOD_USER, USER_INITAPP          ; gives the task its message queue

        push word 0                             ; no owner
        push ds
        push word first_text - data_start
        push ds
        push word caption - data_start
        push word MB_TASKMODAL | MB_OK
        farcall MOD_USER, USER_MESSAGEBOX       ; however it is closed, the second box follows

        push word 0
        push ds
        push word second_text - data_start
        push ds
        push word caption - data_start
        push word MB_TASKMODAL | MB_YESNO
        farcall MOD_USER, USER_MESSAGEBOX
        cmp ax, IDNO
        je .fail

        push word [instance]
        push ds
        push word path - data_start
        push word MODULE_PATH_LIMIT
        farcall MOD_KERNEL, KERNEL_GETMODULEFILENAME

        ; Cut after the last backslash, slash or colon: what is left is our own directory.
        mov si, path - data_start
        mov di, si                      ; DI: where the program name goes
.scan:
        lodsb
        or al, al
        jz .append
        cmp al, '\'
        je .separator
        cmp al, '/'
        je .separator
        cmp al, ':'
        jne .scan
.separator:
        mov di, si
        jmp .scan

.append:
        push ds
        pop es
        mov si, program_name - data_start
        mov cx, program_name_end - program_name ; the name and its terminator
        cld
        rep movsb

        push ds
        push word path - data_start
        push word SW_SHOWNORMAL
        farcall MOD_KERNEL, KERNEL_WINEXEC      ; not waited for; its result does not matter

        mov ax, 4C00h
        int 21h
.fail:
        mov ax, 4C01h
        int 21h
code_end:
        reloc_table
        align 16, db 0

; ---------------------------------------------------------------- data segment
data_start:
        times 16 db 0                   ; the task header that InitTask fills in
instance:
        dw 0
caption:
        db 'Tarnwell Installation', 0
first_text:
        db 'If you plan on running Tarnwell under Windows 3.x, we recommend you perform this '
        db 'installion while running Windows 3.x so that wemu387.386 is added to your system.ini '
        db 'under section [386Enh].', 0
second_text:
        db 'If you are running Windows 3.x, this installation will fail unless WIN32s is '
        db 'installed first.', 10, 10, 'Continue?', 0
program_name:
        db 'setupw32.exe', 0
program_name_end:
path:                                   ; the longest directory the limit admits, the name, the end
        times MODULE_PATH_LIMIT + (program_name_end - program_name) db 0
data_end:
