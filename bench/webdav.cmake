# The WebDAV source: walking 20,000 files in 2,000 folders on rclone beside rclone's own recursive listing,
# reading one multistatus of 10,000 responses, and peak memory of a small read from a server that ignores Range.
mavo_bench(WebDAVBench DEPS MavoQuellen MavoPlattform)
