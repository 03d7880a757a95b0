/*
 * Decides which labels belong to the agent browser and builds the Russian texts shown when one of
 * its views or windows is missing, already in use or fails to load. Each function depends on its
 * arguments and the label constants alone, with no shared state or call order. The error texts are
 * plain text with the label inserted unchanged; the failure page is HTML, so its address goes
 * through the escaping helper first.
 */
#include "platform/agent_views.hpp"

namespace qelt::platform {

bool is_agent_label(std::string_view label) {
    return label == agent_window_label || label.starts_with(agent_tab_prefix);
}

namespace {

// Makes text fit for HTML content and quoted attributes. One pass over the input means the "&" of
// an added entity is not escaped again: "a&b<" becomes "a&amp;b&lt;".
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string no_view_text(std::string_view label) {
    return "Вкладка " + std::string(label) + " не найдена - возможно, её уже закрыли";
}

// Separate from the tab's text because the Russian verb and pronoun must agree with the noun's
// gender.
std::string no_window_text(std::string_view label) {
    return "Окно " + std::string(label) + " не найдено - возможно, его уже закрыли";
}

std::string view_in_use_text(std::string_view label) {
    return "Вкладка " + std::string(label) + " уже открыта";
}

std::string window_in_use_text(std::string_view label) {
    return "Окно " + std::string(label) + " уже открыто";
}

std::string load_failure_page(std::string_view url, LoadFailure why) {
    std::string_view reason;
    // There is no default case, so a new enumerator needs its own sentence here or the page's
    // first paragraph stays empty.
    switch (why) {
    case LoadFailure::network:
        reason = "Сайт не отвечает или такого адреса нет. Проверьте адрес и подключение к интернету.";
        break;
    case LoadFailure::certificate:
        reason = "Сайт предъявил сертификат, которому нельзя доверять: соединение с ним небезопасно.";
        break;
    case LoadFailure::other:
        reason = "Браузер не смог загрузить эту страницу.";
        break;
    }
    // The policy blocks scripts, images and other loads; 'unsafe-inline' for styles is what lets
    // the page's own style block apply. `reason` goes in unescaped, so its literals must stay free
    // of markup characters.
    return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
           "'unsafe-inline'\">"
           "<title>Страница не открылась</title><style>"
           "body{margin:0;display:flex;align-items:center;justify-content:center;min-height:100vh;"
           "font:15px/1.5 system-ui,sans-serif;background:#f4f4f1;color:#17181b}"
           "main{max-width:520px;padding:32px}h1{font-size:20px;margin:0 0 12px}"
           "p{margin:0 0 10px;color:#545861}code{word-break:break-all;color:#17181b}"
           "@media (prefers-color-scheme:dark){body{background:#17181b;color:#ececef}"
           "p{color:#a9acb5}code{color:#ececef}}"
           "</style></head><body><main><h1>Страница не открылась</h1><p>" +
           std::string(reason) + "</p><p><code>" + escaped(url) +
           "</code></p><p>Попробуйте ещё раз кнопкой «Обновить».</p></main></body></html>";
}

} // namespace qelt::platform
