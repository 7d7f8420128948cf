#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and benchmarks need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ pkg-config mold \
  libsane-dev cups-client libsodium-dev \
  qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev libqt6svg6 qt6-svg-dev fonts-dejavu-core fonts-liberation libfontconfig-dev \
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server \
  libgtest-dev libbenchmark-dev \
  libmuparser-dev libhunspell-dev hunspell-uk hunspell-ru hunspell-be hunspell \
  libarchive-dev 7zip faketime \
  libcurl4-openssl-dev libgmime-3.0-dev python3-aiosmtpd \
  python3-dbfread python3-dbf python3-pyftpdlib microsocks tinyproxy \
  xdg-utils file libx11-dev qt6-translations-l10n \
  libxlsxwriter-dev zlib1g-dev python3-openpyxl python3-ezdxf libxml2-utils \
  libreoffice-dev libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui catdoc python3-xlrd python3-xlwt python3-dbf libfreexl-dev \
  ghostscript qpdf poppler-utils \
  libgif-dev qt6-image-formats-plugins libreoffice-draw-nogui python3-pil \
  xvfb xauth x11-apps xdotool libxdamage-dev libxtst-dev trayer unzip openbox >/dev/null
