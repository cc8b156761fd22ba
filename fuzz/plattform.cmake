# The settings file, which other processes and the user may write.
mavo_fuzz(VoreinstellungenFuzz DEPS MavoPlattform)
