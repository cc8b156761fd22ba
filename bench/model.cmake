mavo_bench(ModelBench DEPS MavoModel)
