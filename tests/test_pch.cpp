// The translation unit of the tests' precompiled GoogleTest header (qr_test_pch): a program that is
// never linked, so that the header is made with the test programs' code model.
int main() { return 0; }
