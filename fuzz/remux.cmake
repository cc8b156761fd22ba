# The container readers and the audio frame and codec-header parsers on arbitrary bytes.
mavo_fuzz(MatroskaFuzz DEPS MavoRemux)
mavo_fuzz(TonrahmenFuzz DEPS MavoRemux)
