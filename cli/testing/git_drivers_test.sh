#!/usr/bin/env bash
# qorv as git's diff and merge driver, with the real git: a repository made
# in a temporary folder, set up by `qorv git-setup`, containers (scrambled,
# compressed, sealed, with Japanese names) changed on two branches and
# merged, compared, blamed and logged.
#
# usage: git_drivers_test.sh QORV_PROGRAM WORK_FOLDER
set -euo pipefail

qorv_program=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/home"
work=$(cd "$work" && pwd)

# A clean machine: no system or user configuration but what is made here,
# and no repository around the work folder (the build's may be inside one).
export GIT_CEILING_DIRECTORIES="$work"
export GIT_CONFIG_NOSYSTEM=1 HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export LC_ALL=C.UTF-8 GIT_PAGER=cat PAGER=cat
unset QORV_PASS_FILE GIT_DIR GIT_WORK_TREE
# git runs `qorv` by its name, as a user's git would find it.
printf '#!/bin/sh\nexec "%s" "$@"\n' "$qorv_program" > "$work/bin/qorv"
chmod +x "$work/bin/qorv"
export PATH="$work/bin:$PATH"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_in TEXT WANTED WHAT: WANTED is a line (fixed string) of TEXT.
expect_in() {
  if ! grep -qxF -- "$2" <<< "$1"; then
    fail "$3: no line '$2' in:"
    printf '%s\n' "$1" >&2
  fi
}

pass="$work/pass"
printf 'ひみつ\n' > "$pass"
P=(--pass-file "$pass")

git init -q -b main "$work/repo"
cd "$work/repo"
git config user.name "Test User"
git config user.email "test@example.org"

# --- Set-up: once, then again without changing anything.
first=$(qorv git-setup)
expect_in "$first" "diff.qorv.textconv: set to 'qorv textconv'" "git-setup"
expect_in "$first" "merge.qorv.driver: set to 'qorv merge-file %O %A %B %P'" "git-setup"
again=$(qorv git-setup)
expect_in "$again" "diff.qorv.textconv: already set" "git-setup again"
expect_in "$again" "$work/repo/.gitattributes: already holds '*.qorv diff=qorv merge=qorv'" \
  "git-setup again"
[ "$(grep -cxF '*.qorv diff=qorv merge=qorv' .gitattributes)" = 1 ] ||
  fail "the attributes line is in .gitattributes once"
[ "$(git config --get diff.qorv.textconv)" = "qorv textconv" ] || fail "diff.qorv.textconv"
# A setting that holds something else is left as it is.
git config merge.qorv.name "my own name"
kept=$(qorv git-setup)
expect_in "$kept" "merge.qorv.name: left as it is: set to 'my own name'" "git-setup keeps"
[ "$(git config --get merge.qorv.name)" = "my own name" ] || fail "merge.qorv.name was changed"
git config qorv.passFile "$pass"

# --- A scrambled, compressed, sealed container with Japanese names.
cat > base.ini <<'EOF'
[ネットワーク]
ホスト = "a.example"
ポート = 80

[表示]
言語 = "ja"
色 = "青"
EOF
qorv pack --compress --scramble "${P[@]}" base.ini conf.qorv
rm base.ini
git add .gitattributes conf.qorv
git commit -qm base
cp conf.qorv "$work/base.qorv"

git checkout -q -b theirs
qorv set "${P[@]}" conf.qorv 表示 言語 en
git commit -qam "theirs: language"
git checkout -q main
qorv set "${P[@]}" --int conf.qorv ネットワーク ポート 8080
git commit -qam "ours: port"

# --- Different keys on the two branches: a clean merge, byte for byte what
# `qorv set` makes of the base with both changes.
if ! git merge -q --no-edit theirs > "$work/merge.out" 2>&1; then
  fail "git merge of different keys: $(cat "$work/merge.out")"
fi
cp "$work/base.qorv" "$work/expected.qorv"
qorv set "${P[@]}" --int "$work/expected.qorv" ネットワーク ポート 8080
qorv set "${P[@]}" "$work/expected.qorv" 表示 言語 en
cmp conf.qorv "$work/expected.qorv" || fail "the merge is not what qorv set makes"
[ -z "$(git status --porcelain)" ] || fail "git status after a clean merge: $(git status --porcelain)"

# --- git diff, log -p, show, blame and grep speak in keys.
diff_text=$(git diff HEAD~2 HEAD -- conf.qorv)
expect_in "$diff_text" '-[ネットワーク] ポート = 80' "git diff"
expect_in "$diff_text" '+[ネットワーク] ポート = 8080' "git diff"
expect_in "$diff_text" '+[表示] 言語 = "en"' "git diff"
settings='; qorv settings: compressed=yes marker=0x'
grep -qF " $settings" <<< "$diff_text" || fail "git diff: no settings line in: $diff_text"
log_text=$(git log -p --format='commit %s' -- conf.qorv)
expect_in "$log_text" '+[表示] 言語 = "en"' "git log -p"
expect_in "$log_text" '+[ネットワーク] ポート = 8080' "git log -p"
expect_in "$log_text" '+[表示] 色 = "青"' "git log -p"
show_text=$(git show theirs -- conf.qorv)
expect_in "$show_text" '-[表示] 言語 = "ja"' "git show"
# The summary of the commit that git blame gives the line to.
blamed() {
  git blame --line-porcelain conf.qorv |
    awk -v want="$1" '/^summary /{s = substr($0, 9)} /^\t/{if (substr($0, 2) == want) print s}'
}
[ "$(blamed '[ネットワーク] ポート = 8080')" = "ours: port" ] ||
  fail "git blame gives the port to '$(blamed '[ネットワーク] ポート = 8080')'"
[ "$(blamed '[表示] 言語 = "en"')" = "theirs: language" ] ||
  fail "git blame gives the language to '$(blamed '[表示] 言語 = "en"')'"
[ "$(blamed '[表示] 色 = "青"')" = "base" ] || fail "git blame of an unchanged key"
grep_text=$(git grep --textconv -h -e 'ポート' -- conf.qorv)
expect_in "$grep_text" '[ネットワーク] ポート = 8080' "git grep --textconv"

# --- The same key on both branches: a conflict that git status shows, whose
# line names it, and whose file of changes gives theirs.
git checkout -q -b other
qorv set "${P[@]}" --int conf.qorv ネットワーク ポート 9001
git commit -qam "other: port"
git checkout -q main
qorv set "${P[@]}" --int conf.qorv ネットワーク ポート 9000
git commit -qam "ours: another port"
if git merge --no-edit other > "$work/conflict.out" 2>&1; then
  fail "git merge of one key changed on both sides went through"
fi
conflict_text=$(cat "$work/conflict.out")
expect_in "$conflict_text" \
  "qorv: merge-file: conf.qorv: conflict: [ネットワーク] ポート: base 8080, ours 9000, theirs 9001" \
  "the conflict line"
[ "$(git status --porcelain -- conf.qorv)" = "UU conf.qorv" ] ||
  fail "git status of the conflict: $(git status --porcelain)"
[ "$(qorv get "${P[@]}" conf.qorv ネットワーク ポート)" = 9000 ] || fail "ours is not kept"
take=$(sed -n 's/.*to take theirs of the keys: \(qorv merge .*\)$/\1/p' <<< "$conflict_text")
[ -n "$take" ] || fail "no changes file was named: $conflict_text"
eval "$take"  # the printed line, as a user pastes it into a shell
git show other:conf.qorv > "$work/other.qorv"
qorv diff "${P[@]}" conf.qorv "$work/other.qorv" || fail "the changes file does not give theirs"
rm -f conf.qorv.theirs.ini
git add conf.qorv
git commit -qm "take theirs of the port"

# --- Stored otherwise on the other side: a conflict that says so, ours kept.
git checkout -q -b repacked
qorv export "${P[@]}" --format ini conf.qorv > "$work/repack.ini"
qorv pack --no-compress --scramble "${P[@]}" --force "$work/repack.ini" conf.qorv
git commit -qam "repacked without compression"
git checkout -q main
qorv set "${P[@]}" conf.qorv 表示 色 赤
git commit -qam "ours: colour"
if git merge --no-edit repacked > "$work/settings.out" 2>&1; then
  fail "a merge with another compression went through"
fi
expect_in "$(cat "$work/settings.out")" \
  "qorv: merge-file: conf.qorv: conflict: compression: ours compressed, theirs not compressed" \
  "the settings conflict"
git merge --abort

# --- A container that does not open leaves ours as it was.
cp conf.qorv "$work/ours.qorv"
cp "$work/ours.qorv" "$work/ours-before.qorv"
printf 'wrong\n' > "$work/wrong"
if QORV_PASS_FILE="$work/wrong" qorv merge-file --pass-file "$work/wrong" "$work/base.qorv" \
  "$work/ours.qorv" "$work/other.qorv" conf.qorv 2> "$work/wrong.err"; then
  fail "merge-file with a wrong pass went through"
fi
grep -qF 'qorv: merge-file: conf.qorv: conflict: base does not open: check value mismatch (wrong pass or damaged); it is damaged, or sealed with another pass than the one in the file that --pass-file names; ours is left as it was' \
  "$work/wrong.err" || fail "the wrong pass's conflict: $(cat "$work/wrong.err")"
cmp "$work/ours.qorv" "$work/ours-before.qorv" || fail "ours changed though a container did not open"

# --- Without the pass: a placeholder line, and git log goes on.
git config --unset qorv.passFile
if ! git log -p --format='commit %s' > "$work/log.out" 2> "$work/log.err"; then
  fail "git log -p stopped without the pass: $(cat "$work/log.err")"
fi
# One line for each version, so that each change still shows as one.
# shellcheck disable=SC2016 # the backquotes are the words of the line
placeholder='^[-+]; qorv: not shown: sealed with a pass, or damaged [(]check value [0-9a-f]{16}[)]; name a pass file with QORV_PASS_FILE or `git config qorv.passFile FILE`$'
[ "$(grep -cE "$placeholder" "$work/log.out")" -ge 8 ] ||
  fail "git log -p without the pass: $(cat "$work/log.out")"
expect_in "$(cat "$work/log.out")" "commit base" "git log -p goes on to the first commit"
QORV_PASS_FILE="$pass" git show HEAD:conf.qorv > /dev/null
with_variable=$(QORV_PASS_FILE="$pass" git diff HEAD~1 HEAD)
expect_in "$with_variable" '+[表示] 色 = "赤"' "QORV_PASS_FILE names the pass file"

# --- Outside a repository: only with --global, into the user's files.
mkdir "$work/outside"
cd "$work/outside"
if qorv git-setup 2> "$work/outside.err"; then fail "git-setup outside a repository went through"; fi
grep -qF 'not inside a git working tree' "$work/outside.err" || fail "$(cat "$work/outside.err")"
global=$(qorv git-setup --global)
expect_in "$global" "$XDG_CONFIG_HOME/git/attributes: added '*.qorv diff=qorv merge=qorv'" \
  "git-setup --global"
[ "$(git config --global --get merge.qorv.driver)" = "qorv merge-file %O %A %B %P" ] ||
  fail "git-setup --global: merge.qorv.driver"
expect_in "$(qorv git-setup --global)" "merge.qorv.driver: already set" "git-setup --global again"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "git drivers: all passed"
