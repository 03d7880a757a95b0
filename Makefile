# The two commands of the README: `make run` and `make test`. Everything else they need the
# project's own scripts install and start.
.PHONY: run test build deps bench lint clean install package

# `make install` puts the release build under PREFIX (below DESTDIR when set); `make package`
# makes its Debian package in build-release/.
PREFIX ?= /usr/local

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

install:
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" bash scripts/package.sh install

package:
	@bash scripts/package.sh package

clean:
	rm -rf build build-release web/dist
