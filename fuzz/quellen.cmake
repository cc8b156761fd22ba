# The MP4 track reader on arbitrary bytes.
mavo_fuzz(MP4LeserFuzz DEPS MavoQuellen)
# What the sources read from servers and files others write: WebDAV replies, Jellyfin listings, catalogue files.
mavo_fuzz(WebDAVFuzz DEPS MavoQuellen)
mavo_fuzz(JellyfinFuzz DEPS MavoQuellen)
mavo_fuzz(KatalogdateiFuzz DEPS MavoQuellen)
