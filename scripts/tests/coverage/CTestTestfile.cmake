# A build folder's test list for scripts/coverage.sh's own test
# (coverage-test.sh): a test that passes, one that fails and one killed.
add_test([=[Fixture.Passes]=] "sh" "-c" "exit 0")
add_test([=[Fixture.Fails]=] "sh" "-c" "exit 1")
add_test([=[Fixture.IsKilled]=] "sh" "-c" "kill -KILL $$")
