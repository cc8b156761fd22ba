# What a library service or a local-network peer sends: the API's JSON answers and DNS-SD TXT records.
mavo_fuzz(BibliotheksantwortFuzz DEPS MavoAPI)
mavo_fuzz(TxtFuzz DEPS MavoDiscovery)
