# Sourced by the scripts that make a Debian root with debootstrap: the mounts
# made inside the root and their undoing at the end. The caller sets $work,
# the folder it made for the run, and $root, the root inside it.
# shellcheck shell=sh disable=SC2154 # $root and $work are the caller's

# The mount points below the root, newest first, for remove_root.
mounted=""

mount_in_root() { # source, point below the root, mount options...
    source=$1
    point=$root$2
    shift 2
    mkdir -p "$point"
    mount "$@" "$source" "$point"
    mounted="$point $mounted"
}

# Unmounts what mount_in_root mounted and removes $work, unless the caller
# keeps the root (its first argument is 1). Called from the caller's exit
# trap with set +e.
remove_root() { # keep the root: 1 or 0
    for point in $mounted; do umount "$point" || umount -l "$point"; done
    # Never delete through a mount that is still there: that would reach this
    # machine's own files.
    if [ "$1" = 1 ]; then
        echo "the root is kept in $root"
    elif grep -q " $root/" /proc/mounts; then
        echo "mounts are left below $root; not removing it" >&2
    else
        rm -rf "$work"
    fi
}
