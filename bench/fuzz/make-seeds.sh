#!/usr/bin/env bash
# Writes the seed corpora under bench/fuzz/corpus/ again: recordings of each generation, coding
# and encryption made by zelgen, and small XML texts. The seeds are committed; run this only to
# change them. Usage: bench/fuzz/make-seeds.sh [ZELGEN] (default: the fuzz build's zelgen).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zelgen=${1:-$here/../../build-fuzz/tools/zelgen/zelgen}
corpus=$here/corpus
export ASAN_OPTIONS=detect_leaks=0

# The pass phrases fuzz_recording.cpp gives the key store, and the settings key of
# fuzz_settings.cpp.
pass1=fuzz-one
pass2=fuzz-two
settings_pass=fuzz-settings

rm -rf "$corpus"
mkdir -p "$corpus"/{fuzz_recording,fuzz_header_xml,fuzz_filter,fuzz_settings,fuzz_score_pages}

# --- Recordings: one second of speech each, so every coding's decoder runs.
rec=$corpus/fuzz_recording
codecs=(6 7 17 49)
for f in "${codecs[@]}"; do
  "$zelgen" file "$rec/v6-f$f.zel" --format "$f" --seconds 1 --comment "note" \
    --bookmark "B:10:900" --log "User 'a': Audio playback" --score "Q:y4-"
  "$zelgen" file "$rec/v6-f$f-enc.zel" --format "$f" --seconds 1 --pass "$pass1" \
    --bookmark "B:1:2" --log "entry" --score "Q:yn"
  "$zelgen" file "$rec/v4-f$f.zel" --generation 4 --format "$f" --seconds 1 \
    --header-format 3 --comment "old" --bookmark "B:1:2"
done
"$zelgen" file "$rec/v6-empty-audio.zel" --format 7 --seconds 0 --silenced --direction outgoing \
  --called-party 100 --system Node1 --ring-time 5
"$zelgen" file "$rec/v6-second-pass.zel" --format 49 --seconds 1 --pass "$pass2"
"$zelgen" file "$rec/v4-f17-hf4.zel" --generation 4 --format 17 --seconds 1 --header-format 4 \
  --duration 0
"$zelgen" file "$rec/v4-f6-hf1.zel" --generation 4 --format 6 --seconds 0 --header-format 1
for k in 0 1 2; do
  "$zelgen" file "$rec/v4-f49-enc-k$k.zel" --generation 4 --format 49 --seconds 1 \
    --pass "$pass1" --key-type "$k" --comment "old"
done
"$zelgen" file "$rec/v4-f7-enc-pass2.zel" --generation 4 --format 7 --seconds 0 --pass "$pass2"

# A recording whose header nests past the limit behind a quote in a declaration, which the
# nesting check once missed (the reader recursed until the stack ran out).
python3 - "$rec/v6-hidden-nesting.zel" <<'PY'
import struct, sys
text = b'<!x "><Header format="7"/>' + b"<a>" * 300 + b'">'
chunk = b"HDR1" + struct.pack("<I", len(text)) + text + b"\0" * (-len(text) % 16)
open(sys.argv[1], "wb").write(b"ZEL6\0\0\0\0" + chunk)
PY

# --- Call header texts, as the container stores them.
hdr=$corpus/fuzz_header_xml
printf '%s\n' '<?xml version="1.0" encoding="utf-8"?>' \
  '<Header format="7" time="1704790800" duration="10" terminal_id="201" caller_id="2125551234" call_type="2" complete="1" important="0" direction="incoming" silenced="false"/>' \
  '<Comment>note &amp; more</Comment>' \
  '<Bookmarks><Bookmark name="B" start="10" end="900"/><Bookmark name="C" start="5" end="5"/></Bookmarks>' \
  >"$hdr/full.xml"
printf '%s' '<Header format="49" time="-1" ring_time="4294967296"/><bookmarks><BOOKMARK start="x" end="2"/></bookmarks>' \
  >"$hdr/odd-values.xml"
printf '%s' '<?xml version="1.0"?><!DOCTYPE h [<!ENTITY e "x">]><Header><![CDATA[<a>]]><!-- c --></Header>' \
  >"$hdr/markup.xml"

# Nesting past the limit that a quote or bracket once hid from the nesting check, for each
# XML reader.
hidden() {
  printf '%s' "$1"
  for _ in $(seq 300); do printf '<a>'; done
  printf '%s' "$2"
}
# Text outside every element, once written back where no reader takes it.
printf '%s' '<![CDATA[<a>]]><Header format="7"/><Comment>c</Comment>' >"$hdr/cdata-outside.xml"
printf '<?xml\223"?><![CDATA[<!DOCTYPE h IN<[!ETTYx  "e">]><Header><![CDATA[<a>]]><!-<BOOKMARK>' \
  >"$hdr/cdata-outside-found.xml"
printf '%s' '<Cache><PollingDelay>45</PollingDelay></Cache><![CDATA[stray]]>' \
  >"$corpus/fuzz_settings/cdata-outside.xml"
hidden '<!x "><Header>' '">' >"$hdr/hidden-declaration.xml"
hidden '<!DOCTYPE h "><Header>' '">' >"$hdr/hidden-doctype.xml"
hidden '<Header">' '</Header">' >"$hdr/hidden-name.xml"

# --- Call filter files.
flt=$corpus/fuzz_filter
printf '%s\n' '<?xml version="1.0" encoding="utf-8"?>' '<ZelFilter version="1">' \
  '  <Path recursive="true"><Folder>/rec</Folder><Folder>/more</Folder></Path>' \
  '  <FileMask value="*.zel"/>' '  <CallDirection value="incoming"/>' \
  '  <TimeFrame type="10" from="1700000000" to="1700090000"/>' \
  '  <Extensions><Exact>201</Exact><Exact>202</Exact></Extensions>' \
  '  <CallerID><Match>5551234</Match></CallerID>' '  <DialledID><Mask>555*</Mask></DialledID>' \
  '  <RingTime min="1" max="20"/>' '  <Duration min="0" max="3600"/>' \
  '  <Important value="true"/>' '  <Encrypted value="false"/>' '  <HasError value="0"/>' \
  '  <HasNotes value="1"/>' '  <HasComment value="false"/>' '  <Silenced value="true"/>' \
  '</ZelFilter>' >"$flt/full.xml"
printf '%s' '<ZelFilter version="1"><TimeFrame type="13" from="-9000000000000"/><Extensions><Mask>1_%*</Mask></Extensions><CallerID><Mask>O'"'"'Brien*</Mask></CallerID></ZelFilter>' \
  >"$flt/masks.xml"
hidden '<!DOCTYPEx [><ZelFilter version="1">' ']>' >"$flt/hidden-brackets.xml"
for t in 1 5 9 11 12; do
  printf '<ZelFilter version="1"><TimeFrame type="%s" from="0" to="86400"/></ZelFilter>' "$t" \
    >"$flt/time-$t.xml"
done

# --- Score pages texts, as the recording keeps them before compression.
scr=$corpus/fuzz_score_pages
question() { printf '<Question><Question>%s</Question><Type>%s</Type><Weight>%s</Weight>%s</Question>' "$@"; }
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n<Score><Forms><Form><Title>Greeting</Title>'
  printf '<ScoredBy>alice</ScoredBy><ScoredDate>1704798000</ScoredDate><Questions>'
  question 'Said the name?' 0 2 '<Answer>0</Answer>'
  question 'Tone' 1 3 '<Answer>4</Answer>'
  question 'Closed the call' 0 1 ''
  printf '</Questions></Form><Form><Title>Second &amp; last</Title><ScoredBy/><ScoredDate>0</ScoredDate>'
  printf '<Questions>'
  question 'Asked' 1 1 '<Answer>2</Answer>'
  printf '</Questions></Form></Forms></Score>\n'
} >"$scr/two-pages.xml"
{
  printf '<Score><Forms><Form><Title>Odd</Title><ScoredDate>-1</ScoredDate><Questions>'
  question ' spaced ' 7 2147483647 '<Answer>9</Answer>'
  question 'Negative' 0 -5 '<Answer>0</Answer>'
  printf '</Questions></Form><Form><Title>No questions</Title></Form></Forms></Score>'
} >"$scr/odd-values.xml"

# Weights whose sum once overflowed the score arithmetic: a minimal one and the one found.
{
  printf '<Score><Forms><Form><Title>Heavy</Title><Questions>'
  question 'A' 0 2147483647 '<Answer>0</Answer>'
  question 'B' 0 2147483647 '<Answer>1</Answer>'
  printf '</Questions></Form></Forms></Score>'
} >"$scr/weights-past-int.xml"
printf '%s' '<Score><Forms><Form><Title>Odd</Title><ScoredDate>-1</ScoredDate><Questions><Question><Quesbbbbbbbbbbbbbbbbbbbbbtion> spaced </Question><Type>7</Type><Weight>2147483647</Weight><Answer>9</Answer></Question><Question><Question>Negative</Question><%Type>0</Type><bbbbbbbbbbbbbbbbbbbbbbbtion> spaced </Question><Type>7</Type><Weight>2147483647</Weight><Answer>9</Answer></Question><Question><Question>Negative</Question><%Type>0</Type><WeWeight><Answer>9</Answer></Quewer></Question></Questions></Form><Iorm><Title>No questions</Title></Form></Forms></Score>' \
  >"$scr/weights-past-int-found.xml"

# --- Settings files, plain and encrypted under the settings key.
set_dir=$corpus/fuzz_settings
printf '%s\n' '<?xml version="1.0" encoding="utf-8"?>' '<Settings>' \
  '  <Name>  value with  spaces </Name>' '  <Value>42</Value>' \
  '  <Window left="1" top="2" right="300" bottom="-4"/>' \
  '  <Folders><Item>/a</Item><Item>/b</Item></Folders>' '  <Flag>true</Flag>' \
  '  <Big>9223372036854775808</Big>' '</Settings>' >"$set_dir/plain.xml"
printf '%s' '<Users><User><Item>GEZDGNBVGY3TQOJQ</Item><Item>not base32!</Item></User></Users><salt>123</salt>' \
  >"$set_dir/protected.xml"
hidden '<!x "><Settings>' '">' >"$set_dir/hidden-declaration.xml"
key_hex=$(python3 - "$settings_pass" <<'PY'
import hashlib, sys
upper = [1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0]  # crypto/ZelCryptoConstants.h
d = hashlib.md5(sys.argv[1].encode()).digest()
key = "".join(("%02X" if u else "%02x") % b for u, b in zip(upper, d))
print(key.encode().hex())
PY
)
for name in plain protected; do
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.stdout.buffer.write(d+b"\0"*(-len(d)%16))' \
    "$set_dir/$name.xml" |
    openssl enc -aes-256-cbc -nopad -K "$key_hex" -iv 00000000000000000000000000000000 \
      >"$set_dir/$name.enc"
done

du -sh "$corpus"/*
