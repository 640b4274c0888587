#!/bin/sh
# The bash completion, driven as bash drives it: COMP_WORDS split at the colon as
# COMP_WORDBREAKS splits it, then COMPREPLY compared. First the file sourced alone, as a
# ~/.bashrc without bash-completion does; then the file that `cmake --install` put in place,
# found and loaded on demand by bash-completion.
set -e
source_dir=$1
build_dir=$2
bash_completion=${BASH_COMPLETION_SCRIPT:-/usr/share/bash-completion/bash_completion}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Each case: the words after "veskado", the last one being completed, a tab, then the offers.
# An empty last word is written "''".
cases="SO	SORT:N SORT:D
so	SORT:N SORT:D
SORT :	N D
sort :	N D
SORT : N	N
SORT : D LAB	LABEL
LEV S	SYSOP
levdown as	ASSTSYSOP
LEVUP ''	TWIT DISGRACE LIMITED NORMAL WORTHY PRIVEL FLAVORED EXTRA CLERK ASSTSYSOP SYSOP HIDDEN
LEV : S	
LOOK ''	
--li	--list
--up	--update-lists
--dr	--dry-run --drop-gone
--catalog-l	--catalog-level
--catalog-level as	ASSTSYSOP
--since ''	
REN	RENUMBER"

# Runs every case through _veskado in a bash that has run `$1` first; prints the failures.
drive() {
  printf '%s\n' "$cases" | bash -c "$1"'
    complete -p veskado 2>/dev/null | grep -q -- "-F _veskado veskado$" ||
      { echo "no completion of veskado by _veskado"; exit 1; }
    fail=0
    while IFS="	" read -r words want; do
      eval "COMP_WORDS=(veskado $words)"
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      _veskado veskado "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      got="${COMPREPLY[*]}"
      if [ "$got" != "$want" ]; then
        echo "veskado $words<TAB>: offers \"$got\", expected \"$want\""
        fail=1
      fi
    done
    exit $fail'
}

# In an empty folder, so that no directory name joins the offers.
mkdir "$stage/empty"
cd "$stage/empty"
drive ". '$source_dir/completion/veskado'"

if [ ! -f "$bash_completion" ]; then
  echo "bash-completion is not installed ($bash_completion); sh scripts/install-deps.sh installs it"
  exit 1
fi
DESTDIR="$stage/root" cmake --install "$build_dir" --prefix /usr >/dev/null
# The loader bash-completion sets for every command without a completion of its own.
drive "export XDG_DATA_DIRS='$stage/root/usr/share'
  . '$bash_completion'
  loader=\$(complete -p -D | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  \$loader veskado '' veskado || true"
