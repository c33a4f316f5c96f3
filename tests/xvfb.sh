# shellcheck shell=bash
# Helpers for the real-window tests: an Xvfb display, real key events, screenshots.
# Sourced by the test scripts.

startxvfb() {
    # The player's own settings file is never read or written by a test.
    if [ -z "${XDG_CONFIG_HOME:-}" ] || [ -n "${madeconfig:-}" ]; then
        madeconfig=$(mktemp -d)
        export XDG_CONFIG_HOME="$madeconfig"
    fi
    # Nor the player's runs and high scores: a test that wants a table of
    # its own sets XDG_DATA_HOME after this.
    madedata=$(mktemp -d)
    export XDG_DATA_HOME="$madedata"
    # The server picks a free display itself and says which once it takes
    # connections: no race with a display another test is leaving.
    local numberfile number
    numberfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${xvfbscreen:-640x480x24}" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
    xvfbpid=$!
    for _ in $(seq 100); do
        # A whole line: the number and its newline.
        if read -r number <"$numberfile"; then
            export DISPLAY=":$number"
            rm -f "$numberfile"
            xdpyinfo >/dev/null 2>&1 && return 0
            break
        fi
        kill -0 "$xvfbpid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$numberfile"
    kill "$xvfbpid" 2>/dev/null || true
    echo "could not start Xvfb" >&2
    return 1
}

stopxvfb() {
    { kill "${xvfbpid:-}" 2>/dev/null && wait "$xvfbpid" 2>/dev/null; } || true
    [ -n "${madeconfig:-}" ] && rm -rf "$madeconfig"
    [ -n "${madedata:-}" ] && rm -rf "$madedata"
    return 0
}

# The game polls the key state, so a key is held for about 100 ms. Without a
# window manager the keyboard focus follows the pointer.
presskey() {
    xdotool mousemove 320 240
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
}

shoot() { import -window root "$1"; }

# How many pixels in the region (WxH+X+Y) are bright.
brightpixels() {
    convert "$1" -crop "$2" +repage -colorspace Gray -threshold 80% -format "%[fx:round(mean*w*h)]" info:
}

# Whether a screenshot shows the picture, allowing for the 16-bit display.
samepicture() {
    local differ
    differ=$(compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 || true)
    [ "${differ%% *}" -lt 500 ] 2>/dev/null
}
notsamepicture() { ! samepicture "$1" "$2"; }

waitfor() {
    local pid=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        # A test may say more about what it was driving (its program's
        # output, whether it still runs).
        if declare -F onfailure >/dev/null; then onfailure >&2; fi
        exit 1
    fi
}

# Takes screenshots into FILE until COMMAND FILE [ARGS...] holds, for at
# most 40 s by the clock: a slow or busy machine still gets the same checks,
# only later.
shootuntil() {
    local file=$1
    shift
    local command=$1
    shift
    local until=$((SECONDS + 40))
    while [ "$SECONDS" -lt "$until" ]; do
        shoot "$file"
        "$command" "$file" "$@" && return 0
        sleep 0.2
    done
    return 1
}

# The id of the window whose title (WM_NAME) is exactly TEXT, waiting up to
# 40 s for it; nothing when there is none.
windownamed() {
    local id until=$((SECONDS + 40))
    while [ "$SECONDS" -lt "$until" ]; do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.2
    done
    return 1
}

titleshown() { [ "$(brightpixels "$1" 304x8+20+20)" -gt 200 ]; }

# The y of the hero of stages 1 and 2 (EV) in a screenshot at scale 1: the top
# of its orange hair, a 19x9 patch, told from the drones' small orange flames
# by its size ("" when it is not to be seen).
herotop() {
    convert "$1" -fuzz 4% -fill white -opaque "rgb(236,110,30)" -fill black +opaque white \
        -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
        awk '$NF == "srgb(255,255,255)" && $4 >= 40 { split($2, box, "+"); print box[3]; exit }'
}

# Whether the pixel at (x, y) is the blue of beams and the shield ring.
blueat() {
    local r g b
    read -r r g b <<< "$(convert "$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:)"
    [ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -gt 200 ]
}
# The stage 1 hero stands at (10, 400) at first: its ring is centred on (65, 435).
ringshown() { blueat "$1" 115 435 && blueat "$1" 65 385; }
noring() { ! blueat "$1" 115 435 && ! blueat "$1" 65 385; }
# Stage 1's hero on its starting floor, or in the air above it.
standing() { [ "$(herotop "$1")" = 400 ]; }
inair() { local y; y=$(herotop "$1"); [ -n "$y" ] && [ "$y" -lt 380 ]; }
# The pause prompt's line of text.
promptshown() { [ "$(brightpixels "$1" 280x8+180+220)" -gt 300 ]; }
nopromptshown() { ! promptshown "$1"; }
# Nothing on stderr (file $1) about pads or the settings.
quietabout() { ! grep -qiE 'joystick|gamepad|pad|settings' "$1"; }
