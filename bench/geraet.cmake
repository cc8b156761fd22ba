# Device mode: selecting a WebDAV entry (rclone) whose stored catalogue holds 20,000 items, beside opening
# that catalogue and the source alone.
mavo_bench(GeraetBench DEPS MavoClient)
