-- Headless: opens a copy of the example with a mistake through Neovim's own
-- LSP client and the tarnvel.lua configuration, and checks that the
-- diagnostics arrive, that hover on a text index shows the text, and that
-- completion after `type=` offers xwing. Exits 0 when all three hold.
local failures = {}
local function expect(condition, what)
  if not condition then table.insert(failures, what) end
end

package.path = vim.env.TARNVEL_NVIM_DIR .. '/?.lua;' .. package.path
require('tarnvel').setup({ cmd = vim.env.TARNVEL_LSP })
vim.cmd('edit ' .. vim.env.TARNVEL_SOURCE)

local arrived = vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50)
expect(arrived, 'no diagnostics arrived')
local found = false
for _, d in ipairs(vim.diagnostic.get(0)) do
  if d.code == 'object-type' and d.lnum == 8 then found = true end
end
expect(found, 'no object-type warning on line 9: ' .. vim.inspect(vim.diagnostic.get(0)))

local function request(method, line, character)
  local params = {
    textDocument = vim.lsp.util.make_text_document_params(),
    position = { line = line, character = character },
  }
  local results = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
  for _, response in pairs(results) do
    if response.result then return response.result end
  end
  return nil
end

-- Line 68 (from 0: 67) reads `header=0, 1`: text 1.
local hover = request('textDocument/hover', 67, 10)
local shown = hover and hover.contents and hover.contents.value or ''
expect(shown:find('Red Squadron', 1, true), 'hover showed: ' .. vim.inspect(hover))

-- Line 9 (from 0: 8) reads `type=xwingg`: after `type=` type names.
local completion = request('textDocument/completion', 8, 5)
local offered = false
for _, item in ipairs(completion and (completion.items or completion) or {}) do
  if item.label == 'xwing' then offered = true end
end
expect(offered, 'completion did not offer xwing')

if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
vim.cmd('qall!')
