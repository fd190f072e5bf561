#!/usr/bin/env bash
# Renders the committed PNG and ICO files from these SVG sources.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's /usr/bin/convert.
set -euo pipefail
cd "$(dirname "$0")"
img=../img
ico=../ico
rsvg-convert -w 256 -h 256 app.svg -o $img/app.png
rsvg-convert -w 525 -h 150 inAppLogo.svg -o $img/inAppLogo.png
for m in vpn-on vpn-proxy vpn-app; do rsvg-convert -w 128 -h 128 $m.svg -o $img/$m.png; done
rsvg-convert -w 64 -h 64 tray-connected.svg -o $img/trayConnected.png
rsvg-convert -w 64 -h 64 tray-disconnected.svg -o $img/trayDisconnected.png
/usr/bin/convert $img/app.png -define icon:auto-resize=256,128,64,48,32,16 $img/app.ico
/usr/bin/convert $img/trayConnected.png -define icon:auto-resize=64,48,32,16 $ico/connected.ico
/usr/bin/convert $img/trayDisconnected.png -define icon:auto-resize=64,48,32,16 $ico/disconnect.ico
