#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test the program.
# Run as root (or through sudo). Safe to run again: apt skips what is present.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # libraries the program links
  libjpeg62-turbo-dev libcairo2-dev libgtk-3-dev
  # the command line parser of the program and of the load client (header-only)
  libcli11-dev
  # the HTTP/1.x request parser, for the options that read the request
  libhttp-parser-dev
  # crypt(3), which checks the password file's hashes
  libcrypt-dev
  # "Arial" resolves to Liberation Sans, which has the same metrics
  fontconfig fonts-liberation2
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # real clients and a display for the tests
  ffmpeg xvfb xdotool x11-utils
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # timeoverlay, for the GStreamer pipeline that scripts/perf-targets.sh compares with
  gstreamer1.0-x
  chromium
  # OpenCV's Python module, a client the fault tests run (through Debian's /usr/bin/python3)
  python3-opencv
  # the tools that make password hashes, run by the tests of the password file and of the HTTP
  # options, and a command-line HTTP client
  openssl apache2-utils whois curl
  # setfacl and getfacl, with which the tests give password files access lists
  acl
  # the metrics' checker (promtool) and a real server that scrapes them
  prometheus
  # network namespaces, veth pairs and packet filters for the tests of peers that vanish
  iproute2 nftables
  # --rtsp-port: GStreamer's RTSP server library, with appsrc's; rtpjpegpay, and the rtspsrc that
  # the RTSP tests read the card back with, are in gstreamer1.0-plugins-good above
  libgstrtspserver-1.0-dev
  # static analysis
  cppcheck clang-tidy
  # the fuzz target of the request head: clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the Debian package: dpkg-shlibdeps finds the packages of the libraries the program links,
  # CPack uses file to tell programs from data, desktop-file-validate checks the menu entry and
  # lintian the whole package
  dpkg-dev file desktop-file-utils lintian
  # the manual page is read with groff and col, and the systemd unit checked with
  # systemd-analyze, which looks its manual page up with man
  groff-base bsdextrautils man-db systemd
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
