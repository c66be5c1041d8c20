# The two entry points of README.md. Each installs what it needs first: `make run` only what the Linux
# launcher and the test portal need, `make test` everything.
.PHONY: run test

test:
	@scripts/install-dependencies testar
	@scripts/testar

run:
	@scripts/install-dependencies executar
	@scripts/executar
