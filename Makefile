# The two entry points of README.md. Both install what they need first.
.PHONY: run test dependencias

dependencias:
	@scripts/install-dependencies

test: dependencias
	@scripts/testar

run: dependencias
	@scripts/executar
