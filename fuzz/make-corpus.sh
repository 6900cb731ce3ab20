#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into fuzz/corpus/ from the project's own tools,
# test games and fixtures; the seeds are checked in. Files it does not make, such as the inputs
# of fixed findings (finding-*), stay. Needs a test build (scripts/build.sh
# sanitize, or the build folder given as the argument).
#   fuzz/make-corpus.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/sanitize}
corpus=fuzz/corpus
games=tests/e2e/games
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$corpus"/{ini,script,expression,pack,text_layout,engine,savefile}

# Pictures, pre-rendered fonts and serialiser payloads.
"$build/corvane_fuzz_corpus" "$corpus"

# The configurations of the test games and the demo, and a line-tag table.
for game in "$games"/*/ examples/demo/; do
  name=$(basename "$game")
  cp "$game/system.ini" "$corpus/ini/$name.ini"
done
printf '[msg]\n0=name\n1=text\n[se]\n0=file\nloop=0\n' > "$corpus/ini/tag.ini"
printf '\001[FONT]\r\nCHARSET=UTF-8\r\nCOLOR_32=1\r\n; comment\r\nKEY=\\=escaped\\\n' \
  > "$corpus/ini/font-properties.ini"

# Scripts: each test game's, one behind a line-tag table (table NUL script), the demo's.
for game in "$games"/*/; do
  cp "$game/main.iet" "$corpus/script/$(basename "$game").iet"
done
cp examples/demo/main.iet "$corpus/script/demo.iet"
cp examples/demo/macro.iet "$corpus/script/demo-macro.iet"
{ cat "$corpus/ini/tag.ini"; printf '\0'
  printf '[&linetag allow=1 prefix=#]\n#msg Aki,Hello\nmsg Ren,Hi\n[&scpsupport mode=add char=。 command=r]\n'
  printf '[&autoinsert target=lineend command="[p]"]\n「あ」。\n\n[if estimate=$a]x[elseif estimate=$b]y[else]z[/if]\n'
  printf '[loop estimate=$n]w[/loop]\n[lua]\nx = "]"\n[/lua]\n/* block */*label\n[jump label=*label]\n'
} > "$corpus/script/directives.iet"

# Whole games: system.ini NUL main.iet.
for game in "$games"/*/; do
  { cat "$game/system.ini"; printf '\0'; cat "$game/main.iet"; } > "$corpus/engine/$(basename "$game")"
done

# Expressions, one parameter value a line (NAME=VALUE stores).
printf '$n+1\n$s+"!"\nx=$n*3-1\n$x%%4==1&&n>2||0\n$a.(a.size-1)\n$"quoted \\" text"\n' > "$corpus/expression/arithmetic"
printf 'i=0\nname=$"a."+i\n$$name\n$(((n)))\n$-2147483647-1\n$10/0\n$7%%0\n$s<"u"\n' > "$corpus/expression/names"
printf '\001$"あい"+"う"\n$"\x82\xa0"+s\n$s!="\x82\x5c"\n' > "$corpus/expression/multibyte"

# Pack archives of every version, a patch laid over one, and one inside an executable.
mkdir -p "$scratch/game/sub" "$scratch/patch"
printf '[lyc id=bg file=bg]\n@\n' > "$scratch/game/main.iet"
printf 'abc' > "$scratch/game/sub/a.txt"
printf '画' > "$scratch/game/sub/絵.txt"
printf '[exit]\n' > "$scratch/patch/main.iet"
for version in pf0 pf1 pf2 pf3; do
  "$build/corvane-pack" create --version "$version" "$corpus/pack/$version.pfs" "$scratch/game" >/dev/null
done
"$build/corvane-pack" create --version pf2 --charset utf-8 "$corpus/pack/pf2-utf8.pfs" "$scratch/game" >/dev/null
"$build/corvane-pack" create --version pf3 "$scratch/patch.pfs" "$scratch/patch" >/dev/null
{ cat "$corpus/pack/pf2.pfs"; printf '\n--patch--\n'; cat "$scratch/patch.pfs"; } > "$corpus/pack/pf2-patched"
printf '\177ELF----------------' > "$scratch/executable"
"$build/corvane-pack" embed "$scratch/executable" "$corpus/pack/pf1.pfs" "$corpus/pack/embedded"

# Message text: option bytes (character set and style, area, size, spacing), then the text.
printf '\001\377\030\022「こんにちは」と言った。\nHello, world! |漢字|かんじ| (indented\nline) 。、」\n' \
  > "$corpus/text_layout/utf8"
printf '\002\127\030\042\x81\x75\x82\xb1\x82\xf1\x81\x76\x81\x42 |\x8a\xbf|\x82\xa9\x82\xf1|\nLong Latin line that wraps around\n' \
  > "$corpus/text_layout/sjis"
printf '\243\021\100\377"quoted" (paren)\n\n\n\n\n\n\nmany lines to overflow the page\nand more\n' \
  > "$corpus/text_layout/overflow"

# Save files: the slots and the global and system files that the save_scene game's run writes.
"$build/corvane" "$games/save_scene" -headless -frames 100 -input "$games/save_scene/input.txt" \
  -savedir "$scratch/save" >/dev/null
cp "$scratch/save/slot1.dat" "$corpus/savefile/slot.dat"
cp "$scratch/save/sub/first.dat" "$corpus/savefile/first.dat"
cp "$scratch/save/saveg.dat" "$corpus/savefile/saveg.dat"
cp "$scratch/save/system.dat" "$corpus/savefile/system.dat"

# Movies: two frames of a picture seed at 10 fps, plain, and with alpha images.
mkdir -p "$corpus/mja" "$scratch/plain" "$scratch/alpha"
for frame in 1 2; do
  cp "$corpus/png/rgb.png" "$scratch/plain/$frame.png"
  cp "$corpus/png/grey-alpha.png" "$scratch/alpha/$frame.png"
done
"$build/corvane-mja" -fps 10 "$scratch/plain" "$corpus/mja/plain.mja" >/dev/null
"$build/corvane-mja" -fps 10 -alpha "$scratch/alpha" "$corpus/mja/alpha.mja" >/dev/null

# HTTP answers: reader byte (0 memory, 1 download, 2 save sync), piece-size byte, then the
# answer; a save sync's answers are separated by NUL bytes.
mkdir -p "$corpus/http_answer"
printf '\000\003HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Long: a\r\n\tb\r\n\r\nhello' > "$corpus/http_answer/memory"
printf '\000\001HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n' > "$corpus/http_answer/chunked"
printf '\001\007HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nnew bytes' > "$corpus/http_answer/download"
printf '\001\002HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found' > "$corpus/http_answer/download-404"
printf '\002\004HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nOK,2000000000\000HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nserver copy' > "$corpus/http_answer/sync-down"
printf '\002\011HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nOK,1\000HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK' > "$corpus/http_answer/sync-up"
printf '\002\005HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nNG,no such id' > "$corpus/http_answer/sync-ng"

du -sh "$corpus"
