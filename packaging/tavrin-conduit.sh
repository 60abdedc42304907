#!/bin/sh
# Starts the conduit in its program folder, where its link library (and, for the
# Pro edition, the marker tavrnpro.exe) lies beside it and whose name gives the
# data folder.
bin=$(dirname "$(readlink -f "$0")")
exec "$bin/../lib/tavrin-conduit/tavrin-conduit"
