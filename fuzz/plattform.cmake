# The settings file, which other processes and the user may write.
mavo_fuzz(VoreinstellungenFuzz DEPS MavoPlattform)
# What a library serves the player before mpv gets it: playlists and fMP4 heads.
mavo_fuzz(SpielerlisteFuzz DEPS MavoPlattform)
