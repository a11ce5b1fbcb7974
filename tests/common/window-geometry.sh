# Sourced by the GUI test scripts: window_geometry WINDOW_ID sets x, y, width and height to the
# window's position on the screen and its size, as xwininfo reports them.
window_geometry() {
    local info
    info="$(xwininfo -id "$1")" || return 1
    x="$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<< "$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<< "$info")"
    width="$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<< "$info")"
    height="$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<< "$info")"
}
