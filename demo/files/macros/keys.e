; keys.e - the default key bindings. Each line binds one key to a command; tusrmods.e may bind
; them again.

defkeys tarn_keys
  def c_s     = save_file
  def c_o     = open_dialog
  def c_f     = search_dialog
  def c_g     = search_again
  def c_z     = undo
  def c_y     = redo
  def c_x     = cut_mark
  def c_c     = copy_mark
  def c_v     = paste
  def c_home  = top
  def c_end   = bottom
  def f1      = help 'tarn.hlp'
  def f2      = save_file
  def f3      = quit_file
  def a_j     = join_lines
  def a_s     = split_line
  def a_r     = reflow_paragraph
  def a_l     = mark_line
  def a_b     = mark_block
  def a_u     = unmark
enddefkeys
