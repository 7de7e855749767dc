#!/bin/sh
# The test command's compiler launcher (before ccache): while the end-to-end cases run (the
# file $SKARNEL_YIELD_WHILE is there), a compile yields them the processor, so their games keep
# their pace; otherwise it runs as it is.
if [ -n "${SKARNEL_YIELD_WHILE:-}" ] && [ -e "$SKARNEL_YIELD_WHILE" ]; then
    exec nice -n 10 "$@"
fi
exec "$@"
