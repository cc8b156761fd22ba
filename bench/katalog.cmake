# A cataloguing run over 20,000 files with providers that answer at once: run time, save time, file size.
mavo_bench(KatalogBench DEPS MavoQuellen)
