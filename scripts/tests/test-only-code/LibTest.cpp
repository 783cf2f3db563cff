namespace fixture {
int OnlyTested(int x);
}
int TestOnlyTested() { return fixture::OnlyTested(2) == 1 ? 0 : 1; }
