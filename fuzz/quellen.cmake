# The MP4 track reader on arbitrary bytes.
mavo_fuzz(MP4LeserFuzz DEPS MavoQuellen)
