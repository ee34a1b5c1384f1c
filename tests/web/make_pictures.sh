#!/usr/bin/env bash
# The web tests' files: pictures made by the builder, and what extract, info and play
# write of them, for the page to be compared with.
#   make_pictures.sh PICEXE SAMPLE_IMAGE OUTDIR
set -euo pipefail
picexe=$1
sample_image=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
cd "$out"

"$sample_image" photo.png
"$picexe" build photo.png -o P12.EXE --mode 12h
"$picexe" build photo.png -o ET4000.EXE --mode 640x480x256 --chipset et4000
for f in P12 ET4000; do
  "$picexe" extract $f.EXE -o $f.png
  "$picexe" info $f.EXE > $f.info.txt
done
# The native player's times (-v): the emulated PC's time to the complete picture is the
# page's too.
"$picexe" play P12.EXE --headless -v 2> P12.native.txt
"$picexe" play ET4000.EXE --machine et4000 --headless -v 2> ET4000.native.txt
"$picexe" play P12.EXE --headless -v --keys N -- /KYN 2> P12.KYN.native.txt || test $? -eq 2

# The stub damaged behind its check's own code: the viewer refuses it.
cp P12.EXE DAMAGED.EXE
printf '\377\377\377\377' | dd of=DAMAGED.EXE bs=1 seek=1000 conv=notrunc status=none
# No program at all: play refuses it before the run.
echo "not a DOS program" > NOTEXE.EXE
for f in DAMAGED NOTEXE; do
  status=0
  "$picexe" play $f.EXE --headless 2> $f.play.txt || status=$?
  echo $status > $f.code.txt
done
