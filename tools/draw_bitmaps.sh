#!/usr/bin/env bash
# Draws the wizard's header (111) and footer (112) bitmaps with ImageMagick:
# the product name beside the tick disc of the program icon on white, a thin
# blue rule under the header, and a pale band behind the frame's buttons.
# Both are wider than any frame so that the frame never shows their edge, and
# saved as uncompressed 8-bit BMPs (BITMAPINFOHEADER), which every Windows since 95 shows.
# Run it to remake src/resources/header.bmp and footer.bmp; the results are
# committed.
set -euo pipefail
out=$(cd "$(dirname "$0")/../src/resources" && pwd)
width=1024
header_height=60
footer_height=44
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

convert -size ${width}x${header_height} xc:white \
    \( -size 420x${header_height} gradient:'#E3EDF9'-white -rotate -90 \
       -resize 420x${header_height}\! \) -geometry +0+0 -composite \
    -fill '#2E6DB4' -stroke '#1D4A7F' -strokewidth 2 -draw 'circle 32,30 32,11' \
    -fill none -stroke white -strokewidth 4 -draw 'polyline 23,31 29,37 41,23' \
    -stroke none -fill '#1D4A7F' -font "$font" -pointsize 17 \
    -annotate +62+36 'Kestrova Vantrel' \
    -fill '#2E6DB4' -draw "rectangle 0,$((header_height - 2)) $width,$((header_height - 1))" \
    -type Palette -colors 256 -compress none BMP3:"$out/header.bmp"

convert -size ${width}x${footer_height} gradient:'#F6F8FB'-'#E9EEF4' \
    -fill '#C5D3E3' -draw "rectangle 0,0 $width,0" \
    -type Palette -colors 256 -compress none BMP3:"$out/footer.bmp"
echo "wrote $out/header.bmp and $out/footer.bmp"
