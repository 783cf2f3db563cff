namespace fixture {
int OnlyTested(int x);
int Beside(int x);
}
int TestOnlyTested() { return fixture::OnlyTested(2) == 1 && fixture::Beside(0) == 0 ? 0 : 1; }
