# The container readers and the audio frame and codec-header parsers on arbitrary bytes.
mavo_fuzz(MatroskaFuzz DEPS MavoRemux)
mavo_fuzz(TonrahmenFuzz DEPS MavoRemux)
mavo_fuzz(AVIFuzz DEPS MavoRemux)
mavo_fuzz(ASFFuzz DEPS MavoRemux)
mavo_fuzz(MPEGPSFuzz DEPS MavoRemux)
# The packager's segments, conversion included, over small files with mutated packets.
mavo_fuzz(UmpackerFuzz DEPS MavoRemux)
# The loopback server's request head and the text subtitle parsers.
mavo_fuzz(OrtsdienstKopfFuzz DEPS MavoRemux)
mavo_fuzz(UntertitelFuzz DEPS MavoRemux)
