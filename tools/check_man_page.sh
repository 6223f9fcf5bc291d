#!/usr/bin/env bash
# Renders a manual page with every groff warning on; any warning fails.
# Usage: check_man_page.sh PAGE
set -euo pipefail
page=$1
if ! command -v groff >/dev/null; then
  echo "groff not installed: the manual page is not checked"
  exit 0
fi
warnings=$(groff -ww -z -man -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
# man itself (with its own preprocessors) must not complain either.
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$warnings"
    exit 1
  fi
fi
echo "$page renders without warnings"
