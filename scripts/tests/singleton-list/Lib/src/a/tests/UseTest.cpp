// Fetches the CTestOnly singleton and discards the result.
void Test() { CSingleton<CTestOnly>::Get(); }
