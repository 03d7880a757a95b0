# The two commands of the README: `make run` and `make test`. Everything else they need the
# project's own scripts install and start.
.PHONY: run test build deps bench lint clean

run:
	@bash scripts/run.sh

test:
	@bash scripts/test.sh

build:
	@bash scripts/build.sh

deps:
	@bash scripts/install-deps.sh

bench:
	@bash scripts/bench.sh

lint:
	@bash scripts/lint.sh

clean:
	rm -rf build web/dist
