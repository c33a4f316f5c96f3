#!/usr/bin/env bash
# Writes the seed pictures for the picture fuzzer into FOLDER: one small file
# of every BMP flavour the library reads (1, 4, 8, 16, 24 and 32 bits, OS/2
# and Windows headers, bit fields, top-down rows), a few it refuses (RLE,
# newer headers), the game's own pictures and the kept picture fixtures.
# ImageMagick writes the ones it can; the rest are its pixels under headers
# written here. Usage: bmpseeds.sh FOLDER
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Little-endian fields, as raw bytes.
le16() { printf '%b' "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
# Field of a file: field FILE OFFSET BYTES, unsigned.
field() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '; }

# headed OUT BITS COMPRESSION INFOSIZE TOPDOWN PIXELS [MASK...]: a picture of
# the source's size whose rows are the bytes in the PIXELS file.
headed() {
    local file=$1 bits=$2 compression=$3 info=$4 topdown=$5 pixels=$6
    shift 6
    local masks=$(($# * 4)) height=$h
    [ "$topdown" = yes ] && height=$(((1 << 32) - h))
    local offset=$((14 + info + masks)) size
    size=$((offset + $(stat -c %s "$pixels")))
    {
        printf BM; le32 $size; le32 0; le32 $offset; le32 "$info"
        if [ "$info" = 12 ]; then
            le16 $w; le16 $h; le16 1; le16 "$bits"
        else
            le32 $w; le32 $height; le16 1; le16 "$bits"; le32 "$compression"
            le32 $((size - offset)); le32 2835; le32 2835; le32 0; le32 0
        fi
        for mask in "$@"; do le32 "$mask"; done
        cat "$pixels"
    } > "$out/$file"
}
# The pixel rows of an ImageMagick picture.
rows() { tail -c +$(($(field "$1" 10 4) + 1)) "$1"; }

w=13 h=5
convert -size ${w}x$h xc: -sparse-color bilinear '0,0 red 12,0 yellow 0,4 blue 12,4 lime' colours.png

# Palette pictures, Windows (BMP3) and OS/2 (BMP2) headers. The 1-bit one is
# wider than 32 pixels: the library reads those rows 32 pixels at a time.
convert -size 37x11 xc:white -fill black -draw 'rectangle 3,2 33,8' -monochrome BMP3:"$out/windows-1bit.bmp"
convert -size 37x11 xc:white -fill black -draw 'rectangle 3,2 33,8' -monochrome BMP2:"$out/os2-1bit.bmp"
convert colours.png -colors 16 -type palette -compress none BMP3:"$out/windows-4bit.bmp"
convert colours.png -colors 16 -type palette -compress none BMP2:"$out/os2-4bit.bmp"
convert colours.png -colors 64 -type palette -compress none BMP3:"$out/windows-8bit.bmp"
convert colours.png -colors 64 -type palette -compress none BMP2:"$out/os2-8bit.bmp"
convert colours.png -colors 64 -type palette -compress RLE BMP3:"$out/windows-8bit-rle.bmp"
# Direct colour.
convert colours.png -type truecolor BMP3:"$out/windows-24bit.bmp"
convert colours.png -type truecolor BMP2:"$out/os2-24bit.bmp"
convert colours.png -alpha set -channel A -fx 0.5 +channel -define bmp3:alpha=true BMP3:"$out/windows-32bit.bmp"
# 16 bits as ImageMagick writes them: bit fields announced, no masks.
convert colours.png -define bmp:subtype=RGB565 BMP3:"$out/imagemagick-16bit-565.bmp"
# Newer headers (108 and 124 bytes), which the library does not read.
convert colours.png -monochrome BMP:"$out/v5-1bit.bmp"
convert colours.png -define bmp:subtype=RGB565 BMP:"$out/v5-16bit-565.bmp"

# What ImageMagick does not write, from its pixels.
convert colours.png -define bmp:subtype=RGB555 BMP3:555.bmp
convert colours.png -define bmp:subtype=RGB565 BMP3:565.bmp
cp "$out/windows-24bit.bmp" 24.bmp
cp "$out/windows-32bit.bmp" 32.bmp
rows 555.bmp > 555.rows
rows 565.bmp > 565.rows
rows 24.bmp > 24.rows
rows 32.bmp > 32.rows
headed windows-16bit.bmp 16 0 40 no 555.rows
headed windows-16bit-bitfields-555.bmp 16 3 40 no 555.rows 0x7c00 0x03e0 0x001f
headed windows-16bit-bitfields-565.bmp 16 3 40 no 565.rows 0xf800 0x07e0 0x001f
headed windows-32bit-bitfields.bmp 32 3 40 no 32.rows 0xff0000 0xff00 0xff
headed windows-24bit-topdown.bmp 24 0 40 yes 24.rows
headed windows-16bit-bitfields-topdown.bmp 16 3 40 yes 565.rows 0xf800 0x07e0 0x001f
headed os2-16bit.bmp 16 0 12 no 555.rows
headed os2-32bit.bmp 32 0 12 no 32.rows
# The smallest picture.
convert -size 1x1 xc:magenta -type truecolor BMP3:"$out/windows-24bit-1x1.bmp"

# The game's own pictures and the kept fixtures, good and bad.
cp "$root"/data/*.bmp "$out"/
cp "$root"/tests/bmpfiles/*.bmp "$out"/ 2>/dev/null || true
