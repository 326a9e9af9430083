# Sourced by the scripts that make a Debian root with debootstrap: the mirror
# this machine's apt already uses, so the root is made from the same archive.
# The caller sets $suite.
# shellcheck shell=sh

# The first Debian mirror apt's sources name for the suite, in either the
# one-line or the deb822 format.
mirror_from_apt_sources() {
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$list" ] || continue
        awk -v suite="$suite" '$1 == "deb" {
            for (i = 2; i < NF; i++)
                if ($i ~ /^(https?|ftp):\/\//) { if ($(i + 1) == suite) print $i; break }
        }' "$list"
    done
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -r "$list" ] || continue
        awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" } {
            uri = ""; debs = 0; ours = 0; off = 0
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:.*(^|[ \t])deb([ \t]|$)/) debs = 1
                if ($i ~ /^URIs:/) { split($i, word, /[ \t]+/); uri = word[2] }
                if ($i ~ /^Suites:/ && (" " $i " ") ~ ("[ \t]" suite "[ \t]")) ours = 1
                if ($i ~ /^Enabled:[ \t]*no/) off = 1
            }
            if (debs && ours && !off && uri != "") print uri
        }' "$list"
    done
}
