# The file-name parser: every entry point on arbitrary bytes.
mavo_fuzz(ErfassungFuzz DEPS MavoErfassung)
