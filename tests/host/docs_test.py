"""The documents screen in the real program against the stand-in: signed in, opened from the shell,
an invoice's items typed in show their totals and words, the document is composed and its result
card shows; the window is photographed (QELT_SHOT_DIR keeps the pictures) and must not be one flat
colour. The stand-in's request log shows what the page posted."""

import json
import os
import sys
import unittest

from qelt_host import StandinProgram, photograph, scroll_to, sign_in, wait_settled


# Sets an input's value the way typing does (React reads it from the input event).
TYPE = """
const field = %s;
if (!field) return false;
const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
Object.getOwnPropertyDescriptor(proto, "value").set.call(field, %s);
field.dispatchEvent(new Event("input", { bubbles: true }));
field.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
return true;
"""

# The input of a labelled field inside the block (a fieldset) whose legend begins with the text.
IN_BLOCK = """(() => {
  const block = [...document.querySelectorAll(".docs-party")].find((f) => f.querySelector("legend").textContent.startsWith(%s));
  const label = block && [...block.querySelectorAll("label")].find((l) => l.textContent === %s);
  return label && document.getElementById(label.htmlFor);
})()"""

CLICK_TEXT = """
const button = [...document.querySelectorAll(%s)].find((b) => b.textContent.trim() === %s);
if (!button || button.disabled) return false;
button.click();
return true;
"""


class DocumentsScreen(StandinProgram):

    def page(self, script):
        return self.app.eval("main", script)

    def wait_page(self, condition, what):
        return self.app.wait_for(lambda: self.page("return " + condition), what=what)

    def type(self, element, text):
        self.assertTrue(self.page(TYPE % (element, json.dumps(text))), f"no field {element}")

    def click(self, selector, text):
        self.app.wait_for(lambda: self.page(CLICK_TEXT % (json.dumps(selector), json.dumps(text))), what=f"«{text}»")

    def photograph(self, name, subject):
        """Takes a picture of the main window once the element `subject` is finished on the screen;
        fails when it is one flat colour."""
        wait_settled(self.app, "main", subject)
        figures = photograph(self.app, "main", os.path.join(self.shots, name + ".png"))
        self.assertGreater(figures["colours"], 16, f"{name}: the window is one flat colour {figures}")
        self.assertLess(figures["top"], 0.97, f"{name}: the window is almost one colour {figures}")
        return figures

    def test_compose_an_invoice_and_photograph_the_screen(self):
        user = self.control("POST", "/__standin/seed", {"email": "docs@example.org", "name": "Анна"})
        sign_in(self.app, user['token'])
        # Views ask the shell for another view with the page event qelt:cmd.
        self.page("window.dispatchEvent(new CustomEvent('qelt:cmd', { detail: { id: 'docs' } })); return true")
        self.wait_page("!!document.querySelector('.docs-view .docs-templates')", "the documents screen")
        self.assertNotEqual(
            self.page("return getComputedStyle(document.querySelector('.docs-view')).backgroundColor"),
            "rgba(0, 0, 0, 0)",
            "the screen paints an opaque background",
        )
        self.photograph("docs-new", ".docs-view .docs-templates")

        self.click(".docs-template strong", "Счёт на оплату")
        self.wait_page("document.querySelector('.docs-form h2').textContent === 'Счёт на оплату'", "the invoice form")
        self.type(IN_BLOCK % (json.dumps("Поставщик"), json.dumps("Название")), "Ромашка")
        self.type(IN_BLOCK % (json.dumps("Поставщик"), json.dumps("ИНН")), "7708123450")
        self.type(IN_BLOCK % (json.dumps("Покупатель"), json.dumps("Название")), "Вектор")
        self.type("document.querySelector('input[aria-label=\"Наименование\"]')", "Настройка рекламы")
        self.type("document.querySelector('input[aria-label=\"Цена\"]')", "333,33")
        self.type("document.querySelector('input[aria-label=\"Количество\"]')", "3")
        self.click(".docs-vat button", "НДС сверху")
        self.wait_page(
            "document.querySelector('.docs-totals')?.textContent.includes('Одна тысяча двести девятнадцать рублей 99 копеек')",
            "the total in words",
        )
        self.click(".docs-actions button", "Собрать документ")
        self.wait_page("!!document.querySelector('.docs-result h2')", "the result card")
        self.assertIn("Счёт на оплату", self.page("return document.querySelector('.docs-result h2').textContent"))
        self.assertIn("Excel", self.page("return document.querySelector('.docs-result').textContent"))

        sent = [r for r in self.control("GET", "/__standin/log")["requests"]
                if r["method"] == "POST" and r["path"] == "/api/tools/docs"]
        self.assertEqual(len(sent), 1)
        body = sent[0]["json"]
        self.assertEqual(body["template"], "invoice")
        self.assertEqual(body["items"], [{"name": "Настройка рекламы", "qty": 3, "unit": "шт.", "price": 333.33}])
        self.assertEqual(body["vat"], {"mode": "over", "rate": 22})
        scroll_to(self.app, "main", ".docs-result")
        self.photograph("docs-result", ".docs-result")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
