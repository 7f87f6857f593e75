; oinstmac.e - run once by the installer after an installation, as
;   tw.exe +new -x<config>tarn.sta -r <macros>oinstmac KIND CONFIG PROGRAM MACROS BITMAPS .PREVIOUS
; KIND is 0 for a fresh installation or a configuration listed by the earlier editor, 1 after a
; relocation from an earlier OS/2 installation, 2 when only an earlier state file was found.
; PREVIOUS is "." followed by the earlier editor's directory, or ".\" when nothing is carried over.

defmain
  kind = arg(1)
  previous = substr(arg(6), 2)
  if previous <> '\' then
    sayit 'Carrying the configuration over from ' previous
    call merge_listing(arg(4))
  endif
  if kind = 2 then
    call merge_state(arg(2) 'temp.sta')
  endif
  call write_state(arg(2) 'tarn.sta')
  sayit 'Tarnwell is installed.'
enddef

defproc merge_listing(macros)
  if exist(macros 'tlstkeys.e') then
    include_file macros 'tlstkeys.e'
  endif
enddef
