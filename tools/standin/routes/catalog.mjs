// The service's current model catalogue: one model that the built-in catalogue does not know.
import { json } from "../lib/http.mjs";

export const routes = [
  {
    method: "GET",
    path: "/api/app/catalog",
    handler: ({ res }) =>
      json(res, 200, {
        models: [
          {
            id: "echo-fast",
            name: "Эхо",
            vendor: "Стенд",
            blurb: "Повторяет вопрос - для проверок",
            kind: "text",
            letter: "Э",
            color: "#5b6cff",
            caps: ["text", "code"],
            popular: false,
            bucket: "fast",
            weight: 1,
          },
        ],
      }),
  },
];
