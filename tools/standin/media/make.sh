#!/usr/bin/env bash
# Makes the stand-in's small media files with GStreamer (installed by scripts/install-deps.sh):
# a five-second tone as MP3, a one-second and a five-second VP8 clip in WebM with a tone, a short
# WAV, and a picture as PNG.
# The files are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"

gst-launch-1.0 -q audiotestsrc num-buffers=216 samplesperbuffer=1024 freq=330 volume=0.4 \
  ! audio/x-raw,rate=44100,channels=1 ! audioconvert \
  ! lamemp3enc target=bitrate bitrate=32 cbr=true ! id3v2mux ! filesink location=voice.mp3

gst-launch-1.0 -q webmmux name=mux ! filesink location=clip.webm \
  videotestsrc num-buffers=24 pattern=smpte ! video/x-raw,width=160,height=90,framerate=24/1 \
  ! vp8enc deadline=1 target-bitrate=80000 ! queue ! mux. \
  audiotestsrc num-buffers=43 samplesperbuffer=1024 freq=440 volume=0.3 ! audio/x-raw,rate=44100,channels=1 \
  ! audioconvert ! vorbisenc ! queue ! mux.

# A five-second clip (the last frame of a clip becomes the next one's first frame).
gst-launch-1.0 -q webmmux name=mux ! filesink location=clip5.webm \
  videotestsrc num-buffers=60 pattern=ball ! video/x-raw,width=192,height=108,framerate=12/1 \
  ! vp8enc deadline=1 target-bitrate=60000 keyframe-max-dist=12 ! queue ! mux. \
  audiotestsrc num-buffers=216 samplesperbuffer=1024 freq=392 volume=0.3 ! audio/x-raw,rate=44100,channels=1 \
  ! audioconvert ! vorbisenc ! queue ! mux.

# Two seconds of uncompressed sound, for the WAV export of a track.
gst-launch-1.0 -q audiotestsrc num-buffers=16 samplesperbuffer=1000 freq=262 volume=0.3 \
  ! audio/x-raw,rate=8000,channels=1,format=S16LE ! wavenc ! filesink location=track.wav

gst-launch-1.0 -q videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,width=128,height=72 \
  ! pngenc ! filesink location=picture.png

ls -l voice.mp3 clip.webm clip5.webm track.wav picture.png
